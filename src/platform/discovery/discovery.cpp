// Discovery: both methods side by side within one deadline, identification of what did not say
// who it is, and the merge into one entry per instrument.
#include "platform/discovery/discovery.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/discovery/identify.h"
#include "platform/discovery/interfaces.h"
#include "platform/discovery/mdns_browser.h"
#include "platform/discovery/vxi11_broadcast.h"

namespace halvx::discovery {
namespace {

using Clock = std::chrono::steady_clock;

// A HiSLIP resource names its port only when it differs from this one.
constexpr std::uint16_t kHislipDefaultPort = 4880;
// At most this many responders are identified at once (one thread each).
constexpr std::size_t kMaxIdentifyThreads = 32;

// Only ASCII letters are lowered; other bytes pass through unchanged, with no locale involved.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Case is ignored on every part, so "Maker"/"DMM1"/"S1" and "MAKER"/"dmm1"/"s1" give the same key
// and merge.
std::string KeyOf(const FoundInstrument& i) {
  return Lower(i.manufacturer) + '\n' + Lower(i.model) + '\n' + Lower(i.serialNumber);
}

// Only empty fields are filled, so the first non-empty value seen is the one kept.
void Fill(std::string& field, const std::string& value) {
  if (field.empty()) field = value;
}

void Absorb(FoundInstrument& into, const FoundInstrument& from) {
  Fill(into.manufacturer, from.manufacturer);
  Fill(into.model, from.model);
  Fill(into.serialNumber, from.serialNumber);
  Fill(into.firmware, from.firmware);
  Fill(into.host, from.host);
  Fill(into.vxi11Resource, from.vxi11Resource);
  Fill(into.socketResource, from.socketResource);
  Fill(into.hislipResource, from.hislipResource);
  // Methods are OR-ed, so a merged entry lists every method that saw the instrument.
  into.methods |= from.methods;
}

// The findings of one mDNS service: its resource by type, its identity from the TXT record.
Finding FindingOf(const MdnsService& s) {
  Finding f;
  FoundInstrument& i = f.instrument;
  i.host = s.address;
  i.methods = kMethodMdns;
  i.manufacturer = TxtValue(s.txt, "Manufacturer");
  i.model = TxtValue(s.txt, "Model");
  i.serialNumber = TxtValue(s.txt, "SerialNumber");
  i.firmware = TxtValue(s.txt, "FirmwareVersion");
  if (i.firmware.empty()) i.firmware = TxtValue(s.txt, "FirmwareRevision");
  // A service counts as identified only if its TXT record gives manufacturer, model and serial
  // number. Otherwise it is queried later.
  f.identified = !i.manufacturer.empty() && !i.model.empty() && !i.serialNumber.empty();
  if (SameName(s.serviceType, "_vxi-11._tcp.local")) {
    i.vxi11Resource = "TCPIP::" + s.address + "::INSTR";
  } else if (SameName(s.serviceType, "_scpi-raw._tcp.local") && s.port != 0) {
    i.socketResource = "TCPIP::" + s.address + "::" + std::to_string(s.port) + "::SOCKET";
  } else if (SameName(s.serviceType, "_hislip._tcp.local")) {
    // For example, port 5000 on host A gives "TCPIP::A::hislip0,5000::INSTR", while port 4880 or 0
    // gives "TCPIP::A::hislip0::INSTR".
    i.hislipResource = "TCPIP::" + s.address + "::hislip0" +
                       (s.port != 0 && s.port != kHislipDefaultPort ? "," + std::to_string(s.port) : "") + "::INSTR";
  }
  return f;
}

// Each collecting thread writes only its own pair of fields, and everything is read only after
// both threads are joined.
struct Collected {
  std::vector<Vxi11Responder> responders;
  std::vector<MdnsService> services;
  std::vector<std::string> broadcastNotes;
  std::vector<std::string> mdnsNotes;
};

// Runs `work` on a thread of its own, or here when no thread can be made.
void Spawn(std::vector<std::thread>& threads, std::function<void()> work) {
  // If no thread can be started, std::thread throws system_error and the work runs synchronously,
  // bounded by its own deadline.
  try {
    threads.emplace_back(work);
  } catch (const std::system_error&) {
    work();
  }
}

// The responders without a known identity, each asked "*IDN?" by `until`.
void Identify(std::vector<Finding>& findings, Clock::time_point until, std::vector<std::string>* notes) {
  // One query per host: over VXI-11 where it answered, else over its raw socket.
  std::map<std::string, std::string> resourceOf;
  std::map<std::string, bool> known;
  // A host counts as known if any of its findings is identified, so it is not queried again
  // through another finding.
  for (const Finding& f : findings) known[f.instrument.host] = known[f.instrument.host] || f.identified;
  for (const Finding& f : findings) {
    const std::string& host = f.instrument.host;
    if (known[host]) continue;
    std::string& r = resourceOf[host];
    // The VXI-11 resource overrides a raw socket, and a socket fills in only when nothing is set.
    // A host offering only HiSLIP ends up empty and is skipped below.
    if (!f.instrument.vxi11Resource.empty()) {
      r = f.instrument.vxi11Resource;
    } else if (r.empty()) {
      r = f.instrument.socketResource;
    }
  }
  struct Job {
    std::string host, resource, detail;
    Identity identity;
    bool ok = false;
  };
  std::vector<Job> jobs;
  for (const auto& [host, resource] : resourceOf) {
    if (resource.empty()) continue;
    // resourceOf iterates in host-string order, so the hosts dropped past the limit are the
    // lexically later ones.
    if (jobs.size() == kMaxIdentifyThreads) {
      notes->push_back("more than " + std::to_string(kMaxIdentifyThreads) + " responders: " + host +
                       " and later ones are not identified");
      break;
    }
    jobs.push_back(Job{host, resource, "", {}, false});
  }
  std::vector<std::thread> threads;
  for (Job& job : jobs) {
    // Each thread writes only its own Job, and jobs is not resized after this point, so the
    // captured references stay valid. bad_alloc is caught because an exception escaping a thread
    // function ends the process.
    Spawn(threads, [&job, until] {
      try {
        job.ok = SUCCEEDED(QueryIdentity(job.resource, until, &job.identity, &job.detail));
      } catch (const std::bad_alloc&) {
        job.detail = "out of memory";
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Job& job : jobs) {
    if (!job.ok) {
      notes->push_back(job.host + " did not identify itself: " + job.detail);
      continue;
    }
    // The answer is copied into every finding of that host. A finding counts as identified only if
    // the serial number came back non-empty; otherwise it still merges by host.
    for (Finding& f : findings) {
      if (f.instrument.host != job.host) continue;
      f.instrument.manufacturer = job.identity.manufacturer;
      f.instrument.model = job.identity.model;
      f.instrument.serialNumber = job.identity.serialNumber;
      f.instrument.firmware = job.identity.firmware;
      f.identified = !job.identity.serialNumber.empty();
    }
  }
}

}  // namespace

// Merging takes two passes: identified findings are grouped by key, then unidentified ones join
// the first instrument already seen at their host or start their own entry.
std::vector<FoundInstrument> MergeFindings(const std::vector<Finding>& findings) {
  std::vector<FoundInstrument> merged;
  std::vector<std::vector<std::string>> hostsOf;  // every address each instrument was seen at
  std::map<std::string, std::size_t> byKey;
  // Identified findings first, so that an unidentified one can join the instrument of its host.
  for (const Finding& f : findings) {
    if (!f.identified) continue;
    // On a duplicate key, emplace returns the existing index. The host is appended either way, so
    // the list can repeat a host.
    auto [it, added] = byKey.emplace(KeyOf(f.instrument), merged.size());
    if (added) {
      merged.push_back(f.instrument);
      hostsOf.emplace_back();
    } else {
      Absorb(merged[it->second], f.instrument);
    }
    hostsOf[it->second].push_back(f.instrument.host);
  }
  for (const Finding& f : findings) {
    if (f.identified) continue;
    std::size_t i = 0;
    // The search is a linear scan for the first instrument whose hosts include this one. A second
    // unidentified finding for the same host joins the entry the first created.
    while (i < merged.size() && std::find(hostsOf[i].begin(), hostsOf[i].end(), f.instrument.host) == hostsOf[i].end())
      ++i;
    if (i < merged.size()) {
      Absorb(merged[i], f.instrument);
      continue;
    }
    merged.push_back(f.instrument);
    hostsOf.push_back({f.instrument.host});
  }
  // std::sort is not stable, so entries with equal host and serial number have no fixed order.
  std::sort(merged.begin(), merged.end(), [](const FoundInstrument& a, const FoundInstrument& b) {
    return std::tie(a.host, a.serialNumber) < std::tie(b.host, b.serialNumber);
  });
  return merged;
}

std::string PreferredResource(const FoundInstrument& i) {
  if (!i.vxi11Resource.empty()) return i.vxi11Resource;
  if (!i.socketResource.empty()) return i.socketResource;
  // The preference order is VXI-11, then socket, then HiSLIP; the result is empty if none is set.
  return i.hislipResource;
}

std::string MethodNames(unsigned methods) {
  std::string names;
  // Both bits give "vxi11-broadcast,mdns"; any other bits are ignored.
  if (methods & kMethodVxi11Broadcast) names = "vxi11-broadcast";
  if (methods & kMethodMdns) names += names.empty() ? "mdns" : ",mdns";
  return names;
}

HRESULT Discover(const DiscoveryOptions& options, std::vector<FoundInstrument>* found,
                 std::vector<std::string>* notes) {
  // At least 1 ms and at least one known method are required.
  if (options.timeoutMs < 1 || (options.methods & (kMethodVxi11Broadcast | kMethodMdns)) == 0) return E_INVALIDARG;
  try {
    found->clear();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(options.timeoutMs);
    // Half the time goes to collecting and the rest, up to end, to identification. For example,
    // 3000 ms collects until 1500 ms and identifies until 3000 ms; 1 ms leaves no collection time.
    const Clock::time_point collectUntil = start + std::chrono::milliseconds(options.timeoutMs / 2);
    const std::vector<Ipv4Interface> interfaces = UsableInterfaces(options.includeLoopback);
    // Having no interface is not an error: found stays empty and a note explains why.
    if (interfaces.empty()) {
      notes->push_back("no IPv4 interface is up");
      return S_OK;
    }
    Collected c;
    std::vector<std::thread> threads;
    if (options.methods & kMethodVxi11Broadcast) {
      // The lambdas capture by reference; both threads are joined before c and interfaces leave
      // scope.
      Spawn(threads, [&] {
        try {
          c.responders = BroadcastGetPort(interfaces, kPortmapperPort, collectUntil, &c.broadcastNotes);
        } catch (const std::bad_alloc&) {
          c.broadcastNotes.push_back("VXI-11 broadcast: out of memory");
        }
      });
    }
    if (options.methods & kMethodMdns) {
      Spawn(threads, [&] {
        try {
          c.services = BrowseMdns(interfaces, kMdnsPort, collectUntil, &c.mdnsNotes);
        } catch (const std::bad_alloc&) {
          c.mdnsNotes.push_back("mDNS: out of memory");
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // Broadcast notes always precede mDNS notes, whatever order the threads finished in.
    notes->insert(notes->end(), c.broadcastNotes.begin(), c.broadcastNotes.end());
    notes->insert(notes->end(), c.mdnsNotes.begin(), c.mdnsNotes.end());

    std::vector<Finding> findings;
    for (const Vxi11Responder& r : c.responders) {
      Finding f;
      f.instrument.host = r.address;
      f.instrument.vxi11Resource = "TCPIP::" + r.address + "::INSTR";
      f.instrument.methods = kMethodVxi11Broadcast;
      findings.push_back(std::move(f));
    }
    for (const MdnsService& s : c.services) findings.push_back(FindingOf(s));
    // Identification may use only the time left until end.
    Identify(findings, end, notes);
    *found = MergeFindings(findings);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace halvx::discovery
