// Parsing of halvx-sim's command line and its --help text.
#include "sim/options.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "sim/model_table.h"
#include "sim/scpi_parser.h"

namespace halvx::sim {
namespace {

// Succeeds only when from_chars consumes the whole text as one decimal number within [min, max],
// and leaves out untouched otherwise. For example, "5025" with 0..65535 gives 5025, "5025x" stops
// at 'x' and fails, "-1" parses but is below 0, and "" or " 5" fail inside from_chars.
bool ParseLong(const std::string& text, long min, long max, long& out) {
  long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for long sets ec to result_out_of_range, so it is rejected here rather than
  // wrapped into the range.
  if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max) {
    return false;
  }
  out = value;
  return true;
}

bool ParseLoad(const std::string& text, double& out) {
  // These words are matched in any case, so "OPEN" or "Short" work too. They are the only way to
  // get an infinite or zero load without typing digits.
  if (EqualsIgnoreCase(text, "open") || EqualsIgnoreCase(text, "inf")) {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualsIgnoreCase(text, "short")) {
    out = 0.0;
    return true;
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // !(value >= 0.0) rejects both negatives and NaN, since any comparison with NaN is false.
  // isfinite rejects the "inf" or "infinity" spellings that from_chars itself accepts, so only the
  // words above give an open load.
  if (ec != std::errc() || ptr != text.data() + text.size() || !(value >= 0.0) ||
      !std::isfinite(value)) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

// Builds the comma-separated model list from AllModels(), in the table's order, and splices it
// into the --model line. The option text always matches the table, so a new model needs no change
// here.
std::string HelpText() {
  std::string models;
  for (const ModelRating& m : AllModels()) {
    // The separator goes before every name but the first, so two models A and B give "A, B" with
    // no leading comma.
    if (!models.empty()) models += ", ";
    models += std::string(m.name);
  }
  return "Usage: halvx-sim [OPTION]...\n"
         "Emulates one Halvex HLX DC power supply that speaks SCPI over a raw TCP socket,\n"
         "VXI-11, HiSLIP and a serial pseudo-terminal. Prints 'READY <transport> <where>' on\n"
         "standard output when a transport is ready; stops cleanly on SIGINT or SIGTERM.\n"
         "\n"
         "Instrument:\n"
         "  -m, --model=NAME         model to emulate (default HLX-120): " +
         models +
         "\n"
         "      --serial-number=SN   serial number reported by *IDN?\n"
         "      --firmware=REV       firmware revision reported by *IDN? (default 1.04)\n"
         "      --load=OHMS          resistive load on the output: ohms, 'open' or 'short'\n"
         "                           (default 10); SIM:LOAD changes it at run time\n"
         "\n"
         "Transports (all bound to 127.0.0.1 unless --bind says otherwise):\n"
         "      --bind=ADDRESS       IPv4 address to listen on (default 127.0.0.1); several\n"
         "                           emulators run side by side on 127.0.0.2, 127.0.0.3, ...\n"
         "  -p, --port=PORT          raw socket port (default 5025; 0 picks a free port)\n"
         "      --no-socket          no raw socket server\n"
         "      --vxi11[=PORT]       VXI-11 server (core and abort channel on PORT; default 0,\n"
         "                           a free port) registered with a portmapper\n"
         "      --portmapper=MODE    auto (default): register with the portmapper on port 111\n"
         "                           of the bound address if one answers (rpcbind, or another\n"
         "                           emulator's there), else run a minimal one of our own\n"
         "                           there; rpcbind: only register; own: always run our own;\n"
         "                           none: register nowhere (clients need the port)\n"
         "      --portmapper-port=P  port of our own portmapper (default 111; 0 = free port).\n"
         "                           On port 111 it also answers VXI-11 discovery: GETPORT\n"
         "                           broadcast to the bound address's interface (127.255.255.255\n"
         "                           for a loopback address, which never leaves the machine)\n"
         "      --first-link-id=N    VXI-11 link ids count up from N (default 1; 0 checks\n"
         "                           that clients take link 0 for a link)\n"
         "      --serial[=LINK]      serial pseudo-terminal; prints its slave device, and with\n"
         "                           LINK also makes LINK a symbolic link to it\n"
         "      --hislip[=PORT]      HiSLIP server (protocol 2.0, and 1.0 for clients that ask\n"
         "                           for it), both channels on PORT (default 4880; 0 picks a\n"
         "                           free port); device hislip0. The faults below apply to\n"
         "                           its replies too (a truncated one ends without DataEnd)\n"
         "      --hislip-overlap     the server prefers overlapped mode (default synchronized;\n"
         "                           the client decides with a device clear)\n"
         "      --mdns               announce the transports that run by mDNS/DNS-SD on the\n"
         "                           bound address's interface (every one for 0.0.0.0):\n"
         "                           _scpi-raw._tcp, _vxi-11._tcp (the portmapper's port) and\n"
         "                           _hislip._tcp, with the identity in TXT; answers queries\n"
         "                           for them and says goodbye at the stop\n"
         "\n"
         "HiSLIP secure connection (protocol 2.0; TLS on both channels, then SASL):\n"
         "      --tls-cert=FILE      the server's certificate chain (PEM); with --tls-key it\n"
         "                           offers the secure connection\n"
         "      --tls-key=FILE       the certificate's private key (PEM)\n"
         "      --tls-mandatory      encryption mandatory: TLS right after initialization, and\n"
         "                           it cannot be ended; anything else first is a fatal error\n"
         "      --tls-initial        initial encryption: TLS right after initialization, which\n"
         "                           the client may end later\n"
         "      --hislip-credentials=FILE  lines user:password that SASL PLAIN accepts (over\n"
         "                           TLS only); with them, data, triggers and locks need an\n"
         "                           authenticated session\n"
         "      --hislip-anonymous   also offer SASL ANONYMOUS\n"
         "\n"
         "Fault injection (for the whole run; SIM:FAULT:... changes them at run time):\n"
         "      --delay=MS           delay every reply by MS milliseconds\n"
         "      --no-reply           never reply (clients time out)\n"
         "      --garbage            reply with binary junk instead of the answer\n"
         "      --truncate=BYTES     send only the first BYTES of a reply, no terminator\n"
         "      --oversize=BYTES     pad every reply to BYTES before its terminator\n"
         "      --disconnect-after=N close a connection when it delivers its N-th message\n"
         "      --intr-long-mark     VXI-11 interrupt channel: each device_intr_srq's record\n"
         "                           mark claims 4 bytes more than the call has\n"
         "      --intr-await-reply=MS  send device_intr_srq as a call that expects a reply:\n"
         "                           wait up to MS for it before the next call\n"
         "      --hislip-interrupt   HiSLIP: answer every query with AsyncInterrupted and\n"
         "                           Interrupted instead of its reply (and queue -410)\n"
         "      --hislip-fatal=N     HiSLIP: send FatalError (code 128) on both channels of a\n"
         "                           session and close them when the N-th HiSLIP message\n"
         "                           counted from now arrives (any session, either channel)\n"
         "\n"
         "General:\n"
         "  -v, --verbose            log every message and reply on standard error\n"
         "  -h, --help               show this help and exit\n"
         "      --version            show the version and exit\n";
}

// Walks args in order and writes each recognised option into o. Fields never named keep whatever o
// already held, and a repeated option overwrites the earlier one. On kError, error holds the
// message and o may already be partly changed.
ParseOutcome ParseOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    // Only "--" options are split at the first '=': "--port=5025" gives name "--port" and value
    // "5025". A short option such as "-p=5" keeps the whole text as its name and ends up as an
    // unknown option.
    if (arg.rfind("--", 0) == 0) {
      std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    }
    // Options whose value is required take it from "=VALUE" or from the next argument.
    auto need = [&](const char* what) -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = name + " needs " + what;
        return false;
      }
      value = args[++i];
      return true;
    };
    // Combines need with a range check. The message quotes the offending text, for example
    // "invalid value for --port: 70000".
    auto number = [&](const char* what, long min, long max, long& out) -> bool {
      if (!need(what)) return false;
      if (!ParseLong(value, min, max, out)) {
        error = "invalid value for " + name + ": " + value;
        return false;
      }
      return true;
    };
    // Switches reject "=VALUE". They never take the next argument either, so "--mdns 1" leaves "1"
    // to be parsed next, and it fails as an unknown option.
    auto flag = [&]() -> bool {
      if (hasValue) {
        error = name + " takes no value";
        return false;
      }
      return true;
    };
    // Scratch output for the numeric options; each branch converts it to its field's type after
    // the range check has made the cast lossless.
    long n = 0;
    // Help and version return as soon as they are seen. Arguments after them are not parsed, and
    // the transport and HiSLIP checks after the loop are skipped, but an error in an earlier
    // argument still wins.
    if (name == "-h" || name == "--help") return ParseOutcome::kHelp;
    if (name == "--version") return ParseOutcome::kVersion;
    if (name == "-m" || name == "--model") {
      if (!need("a model name")) return ParseOutcome::kError;
      const ModelRating* model = FindModel(value);
      if (model == nullptr) {
        error = "unknown model: " + value;
        return ParseOutcome::kError;
      }
      // Stores the name as it appears in the model table, not the text the user typed.
      o.instrument.model = std::string(model->name);
    } else if (name == "--serial-number") {
      if (!need("a serial number")) return ParseOutcome::kError;
      o.instrument.serialNumber = value;
    } else if (name == "--firmware") {
      if (!need("a revision")) return ParseOutcome::kError;
      o.instrument.firmware = value;
    } else if (name == "--load") {
      if (!need("ohms, open or short")) return ParseOutcome::kError;
      // ParseLoad writes loadOhms only on success, so a rejected value leaves the previous load in
      // place.
      if (!ParseLoad(value, o.instrument.loadOhms)) {
        error = "invalid load: " + value;
        return ParseOutcome::kError;
      }
    } else if (name == "--bind") {
      if (!need("an address")) return ParseOutcome::kError;
      o.bind = value;
    } else if (name == "-p" || name == "--port") {
      // Port 0 is allowed. -p also switches the raw socket back on, so order matters: "--no-socket
      // -p 6000" runs the socket, while "-p 6000 --no-socket" does not.
      if (!number("a port", 0, 65535, n)) return ParseOutcome::kError;
      o.socketPort = static_cast<std::uint16_t>(n);
      o.socket = true;
    } else if (name == "--no-socket") {
      if (!flag()) return ParseOutcome::kError;
      o.socket = false;
    } else if (name == "--vxi11") {
      // The optional port is taken only from "=PORT". "--vxi11 4000" enables VXI-11 on vxi11Port's
      // current value and then fails on "4000" as an unknown option.
      o.vxi11 = true;
      if (hasValue) {
        if (!ParseLong(value, 0, 65535, n)) {
          error = "invalid value for --vxi11: " + value;
          return ParseOutcome::kError;
        }
        o.vxi11Port = static_cast<std::uint16_t>(n);
      }
    } else if (name == "--first-link-id") {
      if (!number("a link id", 0, 1000000, n)) return ParseOutcome::kError;
      o.firstLinkId = static_cast<std::int32_t>(n);
    } else if (name == "--portmapper") {
      if (!need("auto, rpcbind, own or none")) return ParseOutcome::kError;
      // These names are compared exactly, so unlike the load words, "AUTO" is rejected.
      if (value == "auto") {
        o.portmapper = PortmapperMode::kAuto;
      } else if (value == "rpcbind") {
        o.portmapper = PortmapperMode::kRpcbind;
      } else if (value == "own") {
        o.portmapper = PortmapperMode::kOwn;
      } else if (value == "none") {
        o.portmapper = PortmapperMode::kNone;
      } else {
        error = "invalid value for --portmapper: " + value;
        return ParseOutcome::kError;
      }
    } else if (name == "--portmapper-port") {
      if (!number("a port", 0, 65535, n)) return ParseOutcome::kError;
      o.portmapperPort = static_cast<std::uint16_t>(n);
    } else if (name == "--serial") {
      o.serial = true;
      // An empty "--serial=" still sets serialLink, to the empty string.
      if (hasValue) o.serialLink = value;
    } else if (name == "--hislip") {
      o.hislip = true;
      if (hasValue) {
        // Same rule as --vxi11: without "=PORT", hislipPort keeps its current value.
        if (!ParseLong(value, 0, 65535, n)) {
          error = "invalid value for --hislip: " + value;
          return ParseOutcome::kError;
        }
        o.hislipPort = static_cast<std::uint16_t>(n);
      }
    } else if (name == "--mdns") {
      if (!flag()) return ParseOutcome::kError;
      o.mdns = true;
    } else if (name == "--hislip-overlap") {
      if (!flag()) return ParseOutcome::kError;
      o.hislipOverlap = true;
    } else if (name == "--tls-cert") {
      if (!need("a file")) return ParseOutcome::kError;
      o.tlsCert = value;
    } else if (name == "--tls-key") {
      if (!need("a file")) return ParseOutcome::kError;
      o.tlsKey = value;
    } else if (name == "--tls-mandatory") {
      if (!flag()) return ParseOutcome::kError;
      o.tlsMandatory = true;
    } else if (name == "--tls-initial") {
      if (!flag()) return ParseOutcome::kError;
      o.tlsInitial = true;
    } else if (name == "--hislip-credentials") {
      if (!need("a file")) return ParseOutcome::kError;
      o.hislipCredentials = value;
    } else if (name == "--hislip-anonymous") {
      if (!flag()) return ParseOutcome::kError;
      o.hislipAnonymous = true;
    } else if (name == "--delay") {
      if (!number("milliseconds", 0, 600000, n)) return ParseOutcome::kError;
      o.delayMs = static_cast<int>(n);
    } else if (name == "--no-reply") {
      if (!flag()) return ParseOutcome::kError;
      o.noReply = true;
    } else if (name == "--garbage") {
      if (!flag()) return ParseOutcome::kError;
      o.garbage = true;
    } else if (name == "--truncate") {
      // The lower bound of 1 means 0, the field's default, can never be given explicitly; the same
      // holds for --oversize below.
      if (!number("a byte count", 1, 4 * 1024 * 1024, n)) return ParseOutcome::kError;
      o.truncate = static_cast<std::size_t>(n);
    } else if (name == "--oversize") {
      if (!number("a byte count", 1, 4 * 1024 * 1024, n)) return ParseOutcome::kError;
      o.oversize = static_cast<std::size_t>(n);
    } else if (name == "--disconnect-after") {
      // Kept as long, with no narrowing, because the field is long.
      if (!number("a message count", 1, 1000000000, n)) return ParseOutcome::kError;
      o.disconnectAfter = n;
    } else if (name == "--intr-long-mark") {
      if (!flag()) return ParseOutcome::kError;
      o.intrLongMark = true;
    } else if (name == "--intr-await-reply") {
      if (!number("milliseconds", 1, 600000, n)) return ParseOutcome::kError;
      o.intrAwaitReplyMs = static_cast<int>(n);
    } else if (name == "--hislip-interrupt") {
      if (!flag()) return ParseOutcome::kError;
      o.hislipInterrupt = true;
    } else if (name == "--hislip-fatal") {
      if (!number("a message count", 1, 1000000000, n)) return ParseOutcome::kError;
      o.hislipFatal = n;
    } else if (name == "-v" || name == "--verbose") {
      if (!flag()) return ParseOutcome::kError;
      o.verbose = true;
    } else {
      // Quotes the full argument, including any "=VALUE", so the user sees exactly what was
      // rejected.
      error = "unknown option: " + arg;
      return ParseOutcome::kError;
    }
  }
  // Checked after the loop so the options' order does not matter. Only the raw socket is on by
  // default, so "--no-socket" alone fails here, and --mdns does not count as a transport.
  if (!o.socket && !o.vxi11 && !o.serial && !o.hislip) {
    error = "no transport: --no-socket needs --vxi11, --hislip or --serial";
    return ParseOutcome::kError;
  }
  // Either file alone marks the run as secure, so the pair check below can report the missing
  // half.
  const bool secure = !o.tlsCert.empty() || !o.tlsKey.empty();
  // Checked before the certificate pair, so "--tls-cert a.pem" without --hislip reports the
  // missing --hislip first.
  if ((secure || o.tlsMandatory || o.tlsInitial || !o.hislipCredentials.empty() ||
       o.hislipAnonymous || o.hislipOverlap || o.hislipInterrupt || o.hislipFatal > 0) &&
      !o.hislip) {
    error = "the HiSLIP options need --hislip";
    return ParseOutcome::kError;
  }
  if (secure && (o.tlsCert.empty() || o.tlsKey.empty())) {
    error = "--tls-cert and --tls-key go together";
    return ParseOutcome::kError;
  }
  // Authentication exists only inside the secure connection.
  if (!secure &&
      (o.tlsMandatory || o.tlsInitial || !o.hislipCredentials.empty() || o.hislipAnonymous)) {
    error =
        "--tls-mandatory, --tls-initial, --hislip-credentials and --hislip-anonymous need "
        "--tls-cert and --tls-key";
    return ParseOutcome::kError;
  }
  return ParseOutcome::kRun;
}

}  // namespace halvx::sim
