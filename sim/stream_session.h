// One conversation over a byte stream (raw socket or serial line): newline-terminated program
// messages in, replies out, with the input-buffer limit and the fault plans applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sim/instrument.h"
#include "sim/log.h"
#include "sim/net.h"

namespace halvx::sim {

// Longest program message the emulator buffers; a longer one is discarded up to its terminator
// and reported as -363 "Input buffer overrun".
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;

class StreamSession {
 public:
  using Sender = std::function<bool(std::string_view bytes)>;

  StreamSession(Instrument& instrument, const StopSignal& stop, const Log& log, std::string channel,
                Sender send)
      : instrument_(instrument),
        stop_(stop),
        log_(log),
        channel_(std::move(channel)),
        send_(std::move(send)) {}

  // Feeds received bytes. False when the conversation must end (disconnect fault, send error,
  // stop).
  [[nodiscard]] bool Feed(std::string_view bytes);

 private:
  bool HandleMessage(std::string message);

  Instrument& instrument_;
  const StopSignal& stop_;
  const Log& log_;
  std::string channel_;
  Sender send_;
  std::string buffer_;
  bool discarding_ = false;
  std::uint32_t replies_ = 0;
};

}  // namespace halvx::sim
