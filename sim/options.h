// Command line of halvx-sim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace halvx::sim {

enum class PortmapperMode { kAuto, kRpcbind, kOwn, kNone };

struct SimOptions {
  InstrumentOptions instrument;
  std::string bind = "127.0.0.1";
  bool socket = true;
  std::uint16_t socketPort = 5025;
  bool vxi11 = false;
  std::uint16_t vxi11Port = 0;
  std::int32_t firstLinkId = 1;  // VXI-11 link ids count up from here
  PortmapperMode portmapper = PortmapperMode::kAuto;
  std::uint16_t portmapperPort = 111;
  bool serial = false;
  std::string serialLink;  // optional symlink to the pty's slave device
  bool hislip = false;
  std::uint16_t hislipPort = 4880;
  bool hislipOverlap = false;  // the server prefers overlapped mode
  // The HiSLIP secure connection: a certificate and key enable it.
  std::string tlsCert;
  std::string tlsKey;
  bool tlsMandatory = false;
  bool tlsInitial = false;
  // mDNS/DNS-SD announcement of the transports that run.
  bool mdns = false;
  std::string hislipCredentials;  // a file of user:password lines (never a password here)
  bool hislipAnonymous = false;
  // Faults from the command line hold for the whole run.
  int delayMs = 0;
  bool noReply = false;
  bool garbage = false;
  std::size_t truncate = 0;
  std::size_t oversize = 0;
  long disconnectAfter = 0;
  bool intrLongMark = false;
  int intrAwaitReplyMs = 0;
  bool hislipInterrupt = false;
  long hislipFatal = 0;
  bool verbose = false;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kError };

[[nodiscard]] ParseOutcome ParseOptions(const std::vector<std::string>& args, SimOptions& options,
                                        std::string& error);
std::string HelpText();

}  // namespace halvx::sim
