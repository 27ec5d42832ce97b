// Finding instruments on the network: VXI-11 broadcast and mDNS/DNS-SD, identified with "*IDN?"
// where the announcement does not say who they are, merged into one entry per instrument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halvx/com/hresult.h"

namespace halvx::discovery {

// How an instrument was found (bits).
enum DiscoveryMethod : unsigned { kMethodVxi11Broadcast = 1, kMethodMdns = 2 };

struct DiscoveryOptions {
  // The whole call ends within this (milliseconds): half of it collects answers, the rest
  // identifies the responders.
  int timeoutMs = 1500;
  unsigned methods = kMethodVxi11Broadcast | kMethodMdns;
  // Also look on loopback interfaces (always done when they are the only ones).
  bool includeLoopback = false;
};

// One instrument, with a resource name per protocol it was seen to speak (empty when not).
struct FoundInstrument {
  std::string manufacturer;
  std::string model;
  std::string serialNumber;
  std::string firmware;
  std::string host;            // the address its resources name
  std::string vxi11Resource;   // TCPIP::host::INSTR
  std::string socketResource;  // TCPIP::host::port::SOCKET
  std::string hislipResource;  // TCPIP::host::hislip0::INSTR (",port" when not 4880)
  unsigned methods = 0;        // DiscoveryMethod bits
};

// What one method saw of one instrument on one address, before merging.
struct Finding {
  FoundInstrument instrument;  // methods: the one method that saw it
  bool identified = false;     // manufacturer, model and serial number are known
};

// One entry per instrument: findings with the same manufacturer, model and serial number are one
// instrument (seen by both methods, or on two addresses); a finding without a serial number joins
// the identified instrument of its host, or stands for its host alone. A field is taken from the
// first finding that has it. Sorted by host, then serial number.
std::vector<FoundInstrument> MergeFindings(const std::vector<Finding>& findings);

// The resource a client should open: VXI-11, else the raw socket, else HiSLIP.
std::string PreferredResource(const FoundInstrument& instrument);
// "vxi11-broadcast", "mdns" or both, comma-separated.
std::string MethodNames(unsigned methods);

// Runs the methods of `options` and fills *found (nothing found is success too). *notes receives
// a line for each thing that went wrong on the way (an interface that cannot send, a malformed
// answer, a responder that did not identify itself). E_INVALIDARG for a time-out below 1 ms or no
// method; E_OUTOFMEMORY; never throws.
[[nodiscard]] HRESULT Discover(const DiscoveryOptions& options, std::vector<FoundInstrument>* found,
                               std::vector<std::string>* notes);

}  // namespace halvx::discovery
