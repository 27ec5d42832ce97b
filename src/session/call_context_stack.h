// The session's stack of running API calls, shared by the session and its channels.
#pragma once

#include <mutex>
#include <vector>

#include "errors/call_context.h"
#include "halvx/com/thread_locks.h"

namespace halvx::session {

class CallContextStack {
 public:
  CallContextStack() { entries_.reserve(8); }
  void Push(const errors::MethodDescriptor* d) {
    std::lock_guard<com::SpinLock> g(lock_);
    entries_.push_back(d);
  }
  void Pop() {
    std::lock_guard<com::SpinLock> g(lock_);
    if (!entries_.empty()) entries_.pop_back();
  }
  const errors::MethodDescriptor* Top() const {
    std::lock_guard<com::SpinLock> g(lock_);
    return entries_.empty() ? nullptr : entries_.back();
  }
  std::size_t Depth() const {
    std::lock_guard<com::SpinLock> g(lock_);
    return entries_.size();
  }

 private:
  // Held for a push, a pop or a read only, by the session and all its channels.
  mutable com::SpinLock lock_;
  std::vector<const errors::MethodDescriptor*> entries_;
};

}  // namespace halvx::session
