// The exclusive and shared HiSLIP locks: who gets one, who waits, who may use the device.
#include "sim/hislip_locks.h"

#include <algorithm>

namespace halvx::sim {

bool HislipLocks::HoldsShared(std::uint16_t session) const {
  return std::find(shared_.begin(), shared_.end(), session) != shared_.end();
}

HislipLocks::Grant HislipLocks::TryLock(std::uint16_t session, std::string_view key) {
  const bool otherExclusive = hasExclusive_ && exclusive_ != session;
  if (key.empty()) {
    if (hasExclusive_ && exclusive_ == session) return Grant::kError;
    // A holder of the shared lock may take the exclusive one too: it then holds both.
    if (otherExclusive || (!shared_.empty() && !HoldsShared(session))) return Grant::kWait;
    hasExclusive_ = true;
    exclusive_ = session;
    return Grant::kGranted;
  }
  if (HoldsShared(session)) return Grant::kError;
  if (otherExclusive || (!shared_.empty() && key != sharedKey_)) return Grant::kWait;
  if (shared_.empty()) sharedKey_ = key;
  shared_.push_back(session);
  return Grant::kGranted;
}

std::uint8_t HislipLocks::Release(std::uint16_t session) {
  if (hasExclusive_ && exclusive_ == session) {
    hasExclusive_ = false;
    return 1;
  }
  auto it = std::find(shared_.begin(), shared_.end(), session);
  if (it == shared_.end()) return 3;
  shared_.erase(it);
  if (shared_.empty()) sharedKey_.clear();
  return 2;
}

bool HislipLocks::ReleaseAll(std::uint16_t session) {
  bool any = false;
  while (Release(session) != 3) any = true;
  return any;
}

bool HislipLocks::MayAccess(std::uint16_t session) const {
  if (hasExclusive_) return exclusive_ == session;
  return shared_.empty() || HoldsShared(session);
}

std::uint32_t HislipLocks::Holders() const {
  auto n = static_cast<std::uint32_t>(shared_.size());
  if (hasExclusive_ && !HoldsShared(exclusive_)) ++n;
  return n;
}

}  // namespace halvx::sim
