// The session's stack of running API calls, shared by the session and its channels.
#pragma once

#include <mutex>
#include <vector>

#include "errors/call_context.h"

namespace halvx::session {

class CallContextStack {
 public:
  CallContextStack() { entries_.reserve(8); }
  void Push(const errors::MethodDescriptor* d) {
    std::lock_guard<std::mutex> g(mutex_);
    entries_.push_back(d);
  }
  void Pop() {
    std::lock_guard<std::mutex> g(mutex_);
    if (!entries_.empty()) entries_.pop_back();
  }
  const errors::MethodDescriptor* Top() const {
    std::lock_guard<std::mutex> g(mutex_);
    return entries_.empty() ? nullptr : entries_.back();
  }
  std::size_t Depth() const {
    std::lock_guard<std::mutex> g(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<const errors::MethodDescriptor*> entries_;
};

}  // namespace halvx::session
