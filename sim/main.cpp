// halvx-sim: runs the emulated HLX supply on the transports the command line asks for, prints a
// READY line per transport, and stops cleanly on SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/hislip_sasl.h"
#include "sim/hislip_server.h"
#include "sim/hislip_tls.h"
#include "sim/instrument.h"
#include "sim/log.h"
#include "sim/mdns_announcer.h"
#include "sim/net.h"
#include "sim/options.h"
#include "sim/portmapper.h"
#include "sim/portmapper_broadcast.h"
#include "sim/portmapper_client.h"
#include "sim/portmapper_registration.h"
#include "sim/serial_server.h"
#include "sim/socket_server.h"
#include "sim/supply.h"
#include "sim/vxi11_server.h"

// Under LeakSanitizer: libtirpc's pmap_set/pmap_unset keep an address they allocate
// (__rpc_uaddr2taddr_af); that is the library's, not ours, so it is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtirpc.so\n"; }

namespace {

using namespace halvx::sim;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a transport could not start, or an unexpected failure
constexpr int kExitUsage = 2;    // a bad command line

void Ready(const std::string& what) {
  std::printf("READY %s\n", what.c_str());
  std::fflush(stdout);
}

std::string Where(const std::string& bind, std::uint16_t port) {
  return bind + ":" + std::to_string(port);
}

int Run(const SimOptions& options) {
  // Every thread inherits the blocked signals; the main thread takes them with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Log log(options.verbose);
  Instrument instrument(options.instrument);
  FaultInjector& faults = instrument.Faults();
  if (options.delayMs > 0) faults.SetDelay(options.delayMs);
  if (options.noReply) faults.SetNoReply(true);
  if (options.garbage) faults.SetGarbage(true);
  if (options.truncate > 0) faults.SetTruncate(options.truncate);
  if (options.oversize > 0) faults.SetOversize(options.oversize);
  if (options.disconnectAfter > 0) faults.SetDisconnectAfter(options.disconnectAfter);
  if (options.intrLongMark) faults.SetInterruptLongMark(true);
  if (options.intrAwaitReplyMs > 0) faults.SetInterruptAwaitReply(options.intrAwaitReplyMs);
  if (options.hislipInterrupt) faults.SetHislipInterrupt(true);
  if (options.hislipFatal > 0) faults.SetHislipFatal(options.hislipFatal);

  StopSignal stop;
  std::string error;
  std::unique_ptr<SocketServer> socketServer;
  std::unique_ptr<Vxi11Server> vxi11Server;
  std::unique_ptr<Portmapper> portmapper;
  std::unique_ptr<SerialServer> serialServer;
  std::unique_ptr<HislipServer> hislipServer;
  std::unique_ptr<PortmapperBroadcast> broadcast;
  std::unique_ptr<MdnsAnnouncer> mdns;
  // Where the VXI-11 programs were registered, when it was another's portmapper.
  const std::string portmapperHost = PortmapperHost(options.bind);
  RegisteredWith coreWith = RegisteredWith::kNothing;
  RegisteredWith abortWith = RegisteredWith::kNothing;

  auto shutdown = [&] {
    stop.Trigger();
    if (socketServer) socketServer->Join();
    if (vxi11Server) vxi11Server->Join();
    if (mdns) mdns->Join();
    if (broadcast) broadcast->Join();  // before the portmapper, whose socket it answers from
    if (portmapper) portmapper->Join();
    if (serialServer) serialServer->Join();
    if (hislipServer) hislipServer->Join();
    if (vxi11Server) {
      UnregisterFromPortmapper(portmapperHost, vxi11::kCoreProgram, vxi11::kVersion,
                               vxi11Server->Port(), coreWith);
      UnregisterFromPortmapper(portmapperHost, vxi11::kAsyncProgram, vxi11::kVersion,
                               vxi11Server->Port(), abortWith);
    }
  };
  auto fail = [&](const std::string& what) {
    log.Warn(what);
    shutdown();
    return kExitFailure;
  };

  if (options.socket) {
    socketServer = std::make_unique<SocketServer>(instrument, stop, log);
    if (!socketServer->Start(options.bind, options.socketPort, &error)) {
      return fail("raw socket: " + error);
    }
    Ready("socket " + Where(options.bind, socketServer->Port()));
  }

  if (options.vxi11) {
    vxi11Server = std::make_unique<Vxi11Server>(instrument, stop, log);
    vxi11Server->SetFirstLinkId(options.firstLinkId);
    if (!vxi11Server->Start(options.bind, options.vxi11Port, &error)) {
      return fail("vxi11: " + error);
    }
    std::uint16_t port = vxi11Server->Port();
    PortmapperMode mode = options.portmapper;
    bool own = mode == PortmapperMode::kOwn;
    // Clients ask port 111 of the host in the resource name: the address this emulator is bound
    // to is its host, with a portmapper of its own unless one answers there already.
    if (mode == PortmapperMode::kAuto || mode == PortmapperMode::kRpcbind) {
      const std::string where = portmapperHost + ":" + std::to_string(pmap::kPort);
      if (PortmapperAnswers(portmapperHost, pmap::kPort, 1000)) {
        coreWith = RegisterWithPortmapper(portmapperHost, vxi11::kCoreProgram, vxi11::kVersion,
                                          port, &error);
        if (coreWith != RegisteredWith::kNothing) {
          // The core channel is what clients look up; without the abort channel's entry only
          // device_abort through the portmapper is lost, so that is a warning, not a failure.
          abortWith = RegisterWithPortmapper(portmapperHost, vxi11::kAsyncProgram, vxi11::kVersion,
                                             port, &error);
          if (abortWith == RegisteredWith::kNothing) {
            log.Warn("vxi11: the abort channel could not be registered: " + error);
          }
          log.Warn(std::string("vxi11: registered with the ") +
                   (coreWith == RegisteredWith::kRpcbind ? "rpcbind" : "portmapper") + " on " +
                   where);
        } else {
          log.Warn("vxi11: not registered: " + error + "; clients need port " +
                   std::to_string(port));
        }
      } else if (mode == PortmapperMode::kAuto) {
        own = true;
      } else {
        log.Warn("vxi11: no portmapper answers on " + where + "; clients need port " +
                 std::to_string(port));
      }
    }
    if (own) {
      portmapper = std::make_unique<Portmapper>(stop, log);
      if (portmapper->Start(options.bind, options.portmapperPort, &error)) {
        // A fresh portmapper maps nothing of these programs yet: both are taken.
        portmapper->Set(PmapMapping{vxi11::kCoreProgram, vxi11::kVersion, pmap::kTcp, port});
        portmapper->Set(PmapMapping{vxi11::kAsyncProgram, vxi11::kVersion, pmap::kTcp, port});
        Ready("portmapper " + Where(options.bind, portmapper->Port()));
        // Discovery broadcasts go to the well-known port only.
        const std::string broadcastAddress = BroadcastAddressFor(options.bind);
        if (portmapper->Port() == pmap::kPort && !broadcastAddress.empty()) {
          broadcast = std::make_unique<PortmapperBroadcast>(*portmapper, stop, log);
          if (broadcast->Start(broadcastAddress, pmap::kPort, &error)) {
            Ready("broadcast " + Where(broadcastAddress, pmap::kPort));
          } else {
            broadcast.reset();
            log.Warn("vxi11: no answer to discovery broadcasts (" + error + ")");
          }
        }
      } else if (options.portmapper == PortmapperMode::kOwn) {
        return fail("portmapper: " + error);
      } else {
        portmapper.reset();
        log.Warn("vxi11: no portmapper (" + error + "); clients need port " + std::to_string(port));
      }
    }
    Ready("vxi11 " + Where(options.bind, port));
  }

  if (options.hislip) {
    HislipOptions hislipOptions;
    hislipOptions.preferOverlapped = options.hislipOverlap;
    if (!options.tlsCert.empty()) {
      hislipOptions.tls = TlsContext::Load(options.tlsCert, options.tlsKey, &error);
      if (!hislipOptions.tls) return fail("hislip: " + error);
      hislipOptions.encryptionMandatory = options.tlsMandatory;
      hislipOptions.initialEncryption = options.tlsInitial;
      hislipOptions.allowAnonymous = options.hislipAnonymous;
    }
    if (!options.hislipCredentials.empty()) {
      hislipOptions.credentials = SaslCredentials::Load(options.hislipCredentials, &error);
      if (!hislipOptions.credentials) return fail("hislip: " + error);
    }
    hislipServer = std::make_unique<HislipServer>(instrument, stop, log, hislipOptions);
    if (!hislipServer->Start(options.bind, options.hislipPort, &error)) {
      return fail("hislip: " + error);
    }
    Ready("hislip " + Where(options.bind, hislipServer->Port()));
  }

  if (options.mdns) {
    std::vector<MdnsServiceEntry> services;
    if (socketServer) services.push_back({"_scpi-raw._tcp", socketServer->Port()});
    // DNS-SD names the portmapper's port for VXI-11: clients look the core channel up there.
    if (vxi11Server)
      services.push_back({"_vxi-11._tcp", portmapper ? portmapper->Port() : pmap::kPort});
    if (hislipServer) services.push_back({"_hislip._tcp", hislipServer->Port()});
    // The identity *IDN? gives: manufacturer, model, serial number, firmware.
    const std::string idn = Supply(options.instrument).Identity();
    std::vector<std::string> fields(1);
    for (char c : idn) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back().push_back(c);
      }
    }
    fields.resize(4);
    mdns = std::make_unique<MdnsAnnouncer>(stop, log);
    if (!mdns->Start(options.bind, MdnsIdentity{fields[0], fields[1], fields[2], fields[3]},
                     services, &error)) {
      return fail("mdns: " + error);
    }
    Ready("mdns " + Where(options.bind, 5353));
  }

  if (options.serial) {
    serialServer = std::make_unique<SerialServer>(instrument, stop, log);
    if (!serialServer->Start(options.serialLink, &error)) return fail("serial: " + error);
    Ready("serial " + serialServer->DevicePath());
  }

  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  log.Warn(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  shutdown();
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  SimOptions options;
  std::string error;
  switch (ParseOptions(args, options, error)) {
    case ParseOutcome::kHelp: std::fputs(HelpText().c_str(), stdout); return kExitOk;
    case ParseOutcome::kVersion: std::puts("halvx-sim " HALVX_SIM_VERSION); return kExitOk;
    case ParseOutcome::kError:
      std::fprintf(stderr, "halvx-sim: %s\nTry 'halvx-sim --help'.\n", error.c_str());
      return kExitUsage;
    case ParseOutcome::kRun: break;
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvx-sim: %s\n", e.what());
    return kExitFailure;
  }
}
