// The serial transport: a pseudo-terminal whose slave device plays the instrument's serial port
// (VISA "ASRL/dev/pts/N::INSTR"). Newline-terminated messages; baud rate and framing are not
// emulated. The emulator keeps a slave descriptor open itself, so clients may come and go.
#pragma once

#include <string>
#include <thread>

#include "sim/instrument.h"
#include "sim/log.h"
#include "sim/net.h"

namespace halvx::sim {

class SerialServer {
 public:
  SerialServer(Instrument& instrument, const StopSignal& stop, const Log& log)
      : instrument_(instrument), stop_(stop), log_(log) {}
  ~SerialServer() { Join(); }

  // Opens the pseudo-terminal; `link`, when not empty, becomes a symbolic link to the slave.
  [[nodiscard]] bool Start(const std::string& link, std::string* error);
  const std::string& DevicePath() const { return slavePath_; }
  void Join();

 private:
  void Loop();

  Instrument& instrument_;
  const StopSignal& stop_;
  const Log& log_;
  int masterFd_ = -1;
  int slaveFd_ = -1;
  std::string slavePath_;
  std::string link_;
  std::thread thread_;
};

}  // namespace halvx::sim
