// The session's stack of running API calls, shared by the session and its channels.
#pragma once

#include <vector>

#include "errors/call_context.h"

namespace halvx::session {

// Every push, pop and read happens inside an API call, under the session lock that the method
// frame holds, so the stack needs no lock of its own: the calls of one session never overlap.
class CallContextStack {
 public:
  CallContextStack() { entries_.reserve(8); }
  void Push(const errors::MethodDescriptor* d) { entries_.push_back(d); }
  void Pop() {
    if (!entries_.empty()) entries_.pop_back();
  }
  const errors::MethodDescriptor* Top() const { return entries_.empty() ? nullptr : entries_.back(); }
  std::size_t Depth() const { return entries_.size(); }

 private:
  std::vector<const errors::MethodDescriptor*> entries_;
};

}  // namespace halvx::session
