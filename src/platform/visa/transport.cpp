// The table of transport kinds, the optional-operation defaults, deadlines and the option string.
#include "platform/visa/transport.h"

#include <charconv>
#include <utility>

#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

// One row per resource kind. The two TCPIP INSTR rows take the status byte from the device and get
// pushed service requests; the socket and serial rows query "*STB?" and poll. Only VXI-11 and
// HiSLIP set canLock, only serial sets serialSettings, and only HiSLIP fills the two trailing
// flags (sharedLock, deviceControl); the other rows leave them false.
constexpr TransportKind kKinds[] = {
    {ResourceKind::kTcpipSocket, "TCPIP SOCKET", &CreateSocketTransport, StbSource::kQuery, SrqDelivery::kPolled, false,
     false},
    {ResourceKind::kTcpipInstr, "TCPIP INSTR (VXI-11)", &CreateVxi11Transport, StbSource::kDevice, SrqDelivery::kPushed,
     true, false},
    {ResourceKind::kAsrlInstr, "ASRL INSTR", &CreateSerialTransport, StbSource::kQuery, SrqDelivery::kPolled, false,
     true},
    {ResourceKind::kTcpipHislip, "TCPIP INSTR (HiSLIP)", &CreateHislipTransport, StbSource::kDevice,
     SrqDelivery::kPushed, true, false, true, true},
};

// Shared result of every optional-operation default below; detail may be null, in which case only
// the status is returned.
[[nodiscard]] HRESULT NotSupported(std::string* detail) {
  if (detail) *detail = "the transport does not offer this operation";
  return VI_ERROR_NSUP_OPER;
}

// Strips only spaces and tabs; a newline or carriage return stays part of the text and makes a
// number fail to parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ASCII-only case folding: only 'A'..'Z' are lowered, so "baudrate" matches "BaudRate", but bytes
// above 0x7F must match exactly.
bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Plain decimal only: from_chars refuses a sign or leading blank, and the end check rejects
// trailing text ("12x"). A value above 4294967295 gives result_out_of_range and so false.
bool Unsigned(std::string_view s, std::uint32_t* out) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

// One option; false when the value does not fit.
bool ApplyOption(std::string_view name, std::string_view value, TransportOptions* out, bool* known) {
  *known = true;
  std::uint32_t n = 0;
  SerialSettings& s = out->serial;
  if (Same(name, "BaudRate")) {
    // Any nonzero 32-bit rate passes here.
    if (!Unsigned(value, &n) || n == 0) return false;
    s.baud = n;
  } else if (Same(name, "DataBits")) {
    if (!Unsigned(value, &n) || n < 5 || n > 8) return false;
    s.dataBits = static_cast<std::uint16_t>(n);
  } else if (Same(name, "Parity")) {
    static constexpr std::pair<std::string_view, Parity> kParities[] = {{"None", Parity::kNone},
                                                                        {"Odd", Parity::kOdd},
                                                                        {"Even", Parity::kEven},
                                                                        {"Mark", Parity::kMark},
                                                                        {"Space", Parity::kSpace}};
    for (const auto& [word, parity] : kParities)
      if (Same(value, word)) {
        s.parity = parity;
        return true;
      }
    return false;
  } else if (Same(name, "StopBits")) {
    // Compared exactly, so "1.50" or "one" are rejected.
    if (value == "1")
      s.stopBits = StopBits::kOne;
    else if (value == "1.5")
      s.stopBits = StopBits::kOneAndHalf;
    else if (value == "2")
      s.stopBits = StopBits::kTwo;
    else
      return false;
  } else if (Same(name, "FlowControl")) {
    // The string takes one keyword, so a combination of mask bits cannot be set through options.
    static constexpr std::pair<std::string_view, FlowControl> kFlows[] = {
        {"None", kFlowNone}, {"XonXoff", kFlowXonXoff}, {"RtsCts", kFlowRtsCts}, {"DtrDsr", kFlowDtrDsr}};
    for (const auto& [word, flow] : kFlows)
      if (Same(value, word)) {
        s.flowControl = flow;
        return true;
      }
    return false;
  } else if (Same(name, "PortmapperPort")) {
    // Zero and values above 16 bits are refused before the narrowing cast.
    if (!Unsigned(value, &n) || n == 0 || n > 65535) return false;
    out->portmapperPort = static_cast<std::uint16_t>(n);
  } else if (Same(name, "HislipSecurity")) {
    static constexpr std::pair<std::string_view, HislipSecurity> kModes[] = {
        {"Auto", HislipSecurity::kAuto}, {"Plain", HislipSecurity::kPlain}, {"Tls", HislipSecurity::kTls}};
    for (const auto& [word, mode] : kModes)
      if (Same(value, word)) {
        out->hislip.security = mode;
        return true;
      }
    return false;
  } else if (Same(name, "HislipCaFile") || Same(name, "HislipCredentials")) {
    // An empty path is refused, so an option cannot clear a path; the ternary picks which string
    // receives the value.
    if (value.empty()) return false;
    (Same(name, "HislipCaFile") ? out->hislip.caFile : out->hislip.credentialsFile) = value;
  } else if (Same(name, "HislipMode")) {
    static constexpr std::pair<std::string_view, HislipMode> kModes[] = {{"Server", HislipMode::kServerPreference},
                                                                         {"Synchronized", HislipMode::kSynchronized},
                                                                         {"Overlapped", HislipMode::kOverlapped}};
    for (const auto& [word, mode] : kModes)
      if (Same(value, word)) {
        out->hislip.mode = mode;
        return true;
      }
    return false;
  } else if (Same(name, "HislipMaxMessage")) {
    // 64-bit because the upper bound 2^32 = 4294967296 does not fit in uint32; accepted range is
    // 64..4294967296.
    std::uint64_t bytes = 0;
    const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    if (value.empty() || ec != std::errc() || p != value.data() + value.size() || bytes < 64 || bytes > (1ull << 32))
      return false;
    out->hislip.maxMessage = bytes;
  } else if (Same(name, "MaxReplySize")) {
    if (!ParseMaxReplySize(value, &n)) return false;
    out->maxReplyBytes = n;
  } else {
    *known = false;
    return false;
  }
  return true;
}

}  // namespace

// Example: "  4096\t" trims to "4096" and stores 4096; "0" or "2147483648" returns false and
// leaves *bytes unchanged.
bool ParseMaxReplySize(std::string_view text, std::uint32_t* bytes) {
  std::uint32_t n = 0;
  if (!Unsigned(Trim(text), &n) || n == 0 || n > kMaxReplyBytesLimit) return false;
  *bytes = n;
  return true;
}

// Rounding up keeps a remaining 0.3 ms as 1 instead of 0, so poll() still waits rather than
// returning at once; the clamp keeps a long deadline within poll's int range.
int Deadline::PollMs() const {
  if (infinite_) return -1;
  const auto left = end_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Defaults for the optional operations: each fails with VI_ERROR_NSUP_OPER, and a transport
// overrides only those its kind's row advertises.
HRESULT ITransport::ReadStb(std::uint8_t*, std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::Lock(LONG, std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::Unlock(std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::ConfigureSerial(const SerialSettings&, std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::LockShared(LONG, std::string_view, std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::AssertTrigger(std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::RemoteLocal(std::uint16_t, std::string* detail) { return NotSupported(detail); }
HRESULT ITransport::StartServiceRequests(IServiceRequestSink*, std::string* detail) { return NotSupported(detail); }

// Linear scan over the four rows; if nothing matches, the socket row is returned.
const TransportKind& FindTransportKind(ResourceKind kind) {
  for (const TransportKind& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];  // unreachable: every ResourceKind has a row (checked by a test)
}

// *out is reset first, so a call that fails part-way leaves the defaults plus the options before
// the bad one. A repeated name overrides the earlier one. Example: "BaudRate=19200, Parity=even"
// sets baud 19200 and Parity::kEven.
HRESULT ParseTransportOptions(std::string_view text, TransportOptions* out, std::string* error) {
  if (!out) return E_POINTER;
  *out = TransportOptions{};
  while (!text.empty()) {
    const std::size_t cut = text.find_first_of(";,");
    const std::string_view item = Trim(text.substr(0, cut));
    // With no separator left, the rest is set to empty explicitly, since substr(npos + 1) would
    // wrap to substr(0) and loop forever.
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (item.empty()) continue;
    // Only the first '=' splits, so "HislipCaFile=a=b" gives the value "a=b".
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (error) *error = "option '" + std::string(item) + "' has no '=value'";
      return VI_ERROR_INV_SETUP;
    }
    const std::string_view name = Trim(item.substr(0, eq));
    const std::string_view value = Trim(item.substr(eq + 1));
    bool known = false;
    if (!ApplyOption(name, value, out, &known)) {
      if (error)
        *error = known ? "invalid value '" + std::string(value) + "' for option " + std::string(name)
                       : "unknown option '" + std::string(name) + "'";
      return VI_ERROR_INV_SETUP;
    }
  }
  return S_OK;
}

}  // namespace halvx::visa
