// The emulator's mDNS/DNS-SD responder (--mdns): it announces the services it runs (raw socket,
// VXI-11's portmapper, HiSLIP) under the LXI service types, with the instrument's identity in TXT,
// answers queries for them, and says goodbye at the stop. Its DNS code is its own, as the rest of
// the emulator's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/log.h"
#include "sim/net.h"

namespace halvx::sim {

struct MdnsServiceEntry {
  std::string type;  // "_scpi-raw._tcp"
  std::uint16_t port = 0;
};

struct MdnsIdentity {
  std::string manufacturer, model, serialNumber, firmware;
};

// One resource record as this responder writes it.
struct MdnsRecord {
  std::string name;  // dotted, labels may hold blanks ("HLX-120 X._lxi._tcp.local")
  std::uint16_t type = 0;
  std::string data;  // RDATA in wire form
};

// What the responder says about itself: for every service a PTR (type -> instance), SRV (instance
// -> host, port) and TXT; the host's A record; and the DNS-SD list of types. The instance is
// "<model> <serial> at <address>", the host "hlx-<serial>-<address>.local".
class MdnsZone {
 public:
  MdnsZone(const MdnsIdentity& identity, const std::vector<MdnsServiceEntry>& services,
           const std::string& address);
  const std::vector<MdnsRecord>& Records() const { return records_; }
  const std::string& HostName() const { return host_; }
  std::string InstanceName(const std::string& type) const;  // "<instance>.<type>.local"

  // The response to a query packet: empty when it asks nothing of ours or is no valid query.
  // legacyUnicast (the querier's port is not 5353): the query's id and questions are repeated
  // and TTLs are short, as a one-shot querier expects.
  std::string Answer(std::string_view query, bool legacyUnicast) const;
  // An unsolicited response with every record (ttl 0: the goodbye).
  std::string Announcement(std::uint32_t ttl) const;

 private:
  std::string instance_;
  std::string host_;
  std::vector<MdnsRecord> records_;
};

class MdnsAnnouncer {
 public:
  MdnsAnnouncer(const StopSignal& stop, const Log& log) : stop_(stop), log_(log) {}
  ~MdnsAnnouncer() { Join(); }

  // Joins the mDNS group on the interface of `bind` (every interface for 0.0.0.0), announces the
  // zone and answers queries until the stop signal.
  [[nodiscard]] bool Start(const std::string& bind, const MdnsIdentity& identity,
                           const std::vector<MdnsServiceEntry>& services, std::string* error);
  // Sends the goodbye and stops.
  void Join();
  const MdnsZone* Zone() const { return zone_.get(); }

 private:
  void Loop();
  void SendTo(const std::string& packet, std::uint32_t address, std::uint16_t port);

  const StopSignal& stop_;
  const Log& log_;
  std::unique_ptr<MdnsZone> zone_;
  int rxFd_ = -1;  // the group's port: queries
  int txFd_ = -1;  // the bound address's port 5353: answers come from here
  std::thread thread_;
  bool announced_ = false;
};

}  // namespace halvx::sim
