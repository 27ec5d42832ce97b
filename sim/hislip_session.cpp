// A HiSLIP session's wake-up descriptor.
#include "sim/hislip_session.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace halvx::sim {

// eventfd starts its counter at 0 and never blocks; if eventfd fails, wakeFd holds -1, which the
// destructor checks before closing.
HislipSession::HislipSession(std::uint16_t sessionId, std::uint16_t negotiated, bool overlap)
    : id(sessionId),
      version(negotiated),
      wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      overlapped(overlap) {}

HislipSession::~HislipSession() {
  if (wakeFd >= 0) close(wakeFd);
}

void HislipSession::Wake() {
  std::uint64_t one = 1;
  ssize_t n = write(wakeFd, &one, sizeof one);
  (void)n;  // a full counter wakes as well
}

void HislipSession::TakeWake() {
  std::uint64_t count = 0;
  // Without EFD_SEMAPHORE one read takes the whole count and sets it back to 0, so several Wake
  // calls need one TakeWake; with a count of 0 the read fails at once.
  ssize_t n = read(wakeFd, &count, sizeof count);
  (void)n;
}

}  // namespace halvx::sim
