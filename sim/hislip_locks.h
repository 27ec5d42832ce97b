// The HiSLIP locks of the instrument: one exclusive lock and one shared lock (held by every
// session that presented the same key), and which session may use the device meanwhile. The
// server guards it with its own mutex and does the waiting; this only decides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvx::sim {

class HislipLocks {
 public:
  enum class Grant { kGranted, kWait, kError };
  // An empty key asks for the exclusive lock, any other for the shared lock with that key.
  // kError when the session holds that lock already; kWait while another session's lock (or
  // a shared lock with another key) stands in the way.
  [[nodiscard]] Grant TryLock(std::uint16_t session, std::string_view key);
  // Releases the session's exclusive lock, else its shared one: the AsyncLockResponse code
  // (1 exclusive released, 2 shared released, 3 it held none).
  [[nodiscard]] std::uint8_t Release(std::uint16_t session);
  // A closed session's locks go; true when it held any.
  bool ReleaseAll(std::uint16_t session);
  // Whether the session's messages may run now: nobody else holds the exclusive lock, and a
  // shared lock admits only its holders.
  bool MayAccess(std::uint16_t session) const;
  bool ExclusiveGranted() const { return hasExclusive_; }
  // Sessions holding a lock of either kind, each counted once.
  std::uint32_t Holders() const;

 private:
  bool HoldsShared(std::uint16_t session) const;

  bool hasExclusive_ = false;
  std::uint16_t exclusive_ = 0;
  std::string sharedKey_;
  std::vector<std::uint16_t> shared_;
};

}  // namespace halvx::sim
