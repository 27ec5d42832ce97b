// The coercion-record queue: oldest first, bounded. Nothing in this driver adds records yet.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace halvx::session {

class CoercionQueue {
 public:
  explicit CoercionQueue(std::size_t capacity) : capacity_(capacity) {}
  // When full, the oldest record makes room: the newest coercions are the useful ones.
  void Add(std::string record) {
    if (capacity_ == 0) return;
    if (records_.size() >= capacity_) records_.pop_front();
    records_.push_back(std::move(record));
  }
  // The oldest record, removed; empty when there is none.
  std::string TakeNext() {
    if (records_.empty()) return {};
    std::string r = std::move(records_.front());
    records_.pop_front();
    return r;
  }

 private:
  std::size_t capacity_;
  std::deque<std::string> records_;
};

}  // namespace halvx::session
