// The table of running ramps and sequences: one 64-bit word a slot, the session in its high half
// and the abort request in bit 0, so that an abort can never mark a slot another session took
// over meanwhile (its compare-and-swap sees the other session and leaves it).
#include "extensions/run_registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace halvx::extensions {
namespace {

constexpr std::uint64_t kAbortBit = 1;
constexpr std::size_t kSlots = 256;

std::uint64_t Owner(ViSession vi) { return static_cast<std::uint64_t>(vi) << 32; }

std::array<std::atomic<std::uint64_t>, kSlots> g_slots{};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "an abort from a signal handler needs it");
// Claims and releases only; an abort never takes it.
std::mutex g_claims;

}  // namespace

RunClaim::RunClaim(ViSession vi) {
  const std::lock_guard<std::mutex> lock(g_claims);
  int free = -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    const std::uint64_t word = g_slots[i].load();
    if (word == 0) {
      if (free < 0) free = static_cast<int>(i);
    } else if ((word & ~kAbortBit) == Owner(vi)) {
      result_ = Result::kBusy;
      return;
    }
  }
  if (free < 0) return;  // kFull
  g_slots[static_cast<std::size_t>(free)].store(Owner(vi));
  slot_ = free;
  result_ = Result::kClaimed;
}

RunClaim::~RunClaim() {
  if (slot_ < 0) return;
  const std::lock_guard<std::mutex> lock(g_claims);
  g_slots[static_cast<std::size_t>(slot_)].store(0);
}

bool RunClaim::AbortRequested() const {
  return slot_ >= 0 && (g_slots[static_cast<std::size_t>(slot_)].load(std::memory_order_relaxed) & kAbortBit) != 0;
}

void RequestAbort(ViSession vi) noexcept {
  if (vi == 0) return;
  for (std::atomic<std::uint64_t>& slot : g_slots) {
    std::uint64_t word = slot.load();
    while ((word & ~kAbortBit) == Owner(vi) && (word & kAbortBit) == 0) {
      if (slot.compare_exchange_weak(word, word | kAbortBit)) break;
    }
  }
}

}  // namespace halvx::extensions
