// The session object: message I/O, attributes, locking and (absent) events over one transport.
#include "platform/visa/message_session.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "halvx/com/bstr.h"

namespace halvx::visa {
namespace {

// "*STB?" replies are short ("+0", "64"); anything longer is not a status byte.
constexpr std::size_t kStbReplyLimit = 64;

// Each null out-parameter fails with E_POINTER, and the error info names the argument, for example
// "null pointer for 'buffer'".
[[nodiscard]] HRESULT NullPointer(REFIID iid, std::string_view what) {
  return Fail(E_POINTER, iid, "null pointer for '" + std::string(what) + "'");
}

// Leading blanks and '+' and trailing CR, LF and blanks are stripped before parsing. "+64\r\n"
// gives 64. "256", "" and "1x" are rejected, and so is a leading '-', because it is not stripped
// and cannot start an unsigned number.
bool ParseStb(std::string_view text, std::uint8_t* stb) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  unsigned value = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text.empty() test sits after from_chars so that an all-blank reply, which from_chars
  // rejects anyway, can never pass as the status byte 0.
  if (ec != std::errc() || p != text.data() + text.size() || text.empty() || value > 255) return false;
  *stb = static_cast<std::uint8_t>(value);
  return true;
}

// Only the single mechanisms, VI_ALL_MECH, and queue combined with one of the two handler kinds
// are accepted. Any other bit pattern fails with VI_ERROR_INV_MECH in the callers.
bool KnownMechanism(LONG mechanism) {
  return mechanism == VI_QUEUE || mechanism == VI_HNDLR || mechanism == VI_SUSPEND_HNDLR || mechanism == VI_ALL_MECH ||
         mechanism == (VI_QUEUE | VI_HNDLR) || mechanism == (VI_QUEUE | VI_SUSPEND_HNDLR);
}

// The event types a call names: the service request, or (where VISA allows it) all enabled.
bool IsServiceRequest(LONG eventType, bool allEnabledToo) {
  // Enabling and installing pass false, because they name one event. Disabling, discarding,
  // waiting and uninstalling pass true and also accept VI_ALL_ENABLED_EVENTS.
  return eventType == VI_EVENT_SERVICE_REQ || (allEnabledToo && eventType == VI_ALL_ENABLED_EVENTS);
}

// How long the event thread waits for a caller's exchange before it gives a request up as
// unread, when the session's own time-out is infinite.
constexpr LONG kEventStbWaitMs = 10000;

}  // namespace

// Gates an operation on one of the TransportKind flags. The error names the operation and the
// kind, for example "locking is not available on <kind name>".
HRESULT RequireOffered(bool offered, const TransportKind& kind, std::string_view operation, REFIID iid) {
  if (offered) return S_OK;
  return Fail(VI_ERROR_NSUP_OPER, iid, std::string(operation) + " is not available on " + std::string(kind.name));
}

// The table is a function-local static, built once, and every call returns a view of that same
// array.
std::span<const com::InterfaceMapEntry> MessageSession::InterfaceMap() {
  static const com::InterfaceMapEntry map[] = {
      HX_INTERFACE_ENTRY_VIA(MessageSession, IVisaSession, IMessage),
      HX_INTERFACE_ENTRY(MessageSession, IMessage),
      HX_INTERFACE_ENTRY(MessageSession, IMessageBytes),
      HX_INTERFACE_ENTRY(MessageSession, IMessageExchange),
      HX_INTERFACE_ENTRY(MessageSession, IMessageControl),
      HX_INTERFACE_ENTRY(MessageSession, IEventManager),
      HX_INTERFACE_ENTRY(MessageSession, ISupportErrorInfo),
  };
  return map;
}

// Shutdown runs before anything else, so the event engine stops even for a session that was closed
// or never attached, and then has no transport.
MessageSession::~MessageSession() {
  events_.Shutdown();
  if (!transport_) return;
  IoLogScope log;
  // A transport's interrupt thread may be reading a status byte for a request that came just
  // now: the locks let it finish before the link goes (and its Close waits for that thread).
  std::lock_guard exchange(exchangeLock_);
  // The exchange lock comes before lock_ here, as in every path that takes both. Reversing it in
  // one place could deadlock against another.
  std::lock_guard guard(lock_);
  transport_->Close();
  if (log) log.Event(name_.canonical, "close", S_OK);
}

// Once dying_ is set, AcquireForHandler returns null, so no handler can take a new reference to a
// session being released.
void MessageSession::FinalRelease() {
  dying_ = true;
  events_.Shutdown();
}

// kind must outlive the session, because only its address is kept in kind_. The transport passes
// into the session's sole ownership.
void MessageSession::Attach(ResourceName name, const TransportKind& kind, std::unique_ptr<ITransport> transport,
                            const TransportOptions& options, const IoSettings& io, LONG lockState) {
  name_ = std::move(name);
  kind_ = &kind;
  transport_ = std::move(transport);
  serial_ = options.serial;
  io_ = io;
  lockState_ = lockState;
  // The settings reach the transport once, after all cached fields are in place. Every later
  // change to io_ calls PushSettings again.
  PushSettings();
}

// transport_ is null before Attach and after Close. Every operation that touches the link starts
// here, and the check returns VI_ERROR_INV_OBJECT.
HRESULT MessageSession::CheckOpen(REFIID iid) const {
  if (transport_) return S_OK;
  return Fail(VI_ERROR_INV_OBJECT, iid, "the session was closed");
}

// ---- IVisaSession --------------------------------------------------------------------------

HRESULT MessageSession::get_ResourceName(BSTR* name) {
  if (!name) return NullPointer(IidOf<IVisaSession>(), "name");
  std::lock_guard guard(lock_);
  *name = com::BstrFromUtf8(name_.canonical);
  // A null BSTR from the conversion is the only failure here and is reported as out of memory. No
  // error info is set for it.
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT MessageSession::get_HardwareInterfaceType(SHORT* type) {
  if (!type) return NullPointer(IidOf<IVisaSession>(), "type");
  std::lock_guard guard(lock_);
  *type = static_cast<SHORT>(name_.interfaceType);
  return S_OK;
}

HRESULT MessageSession::get_HardwareInterfaceNumber(SHORT* number) {
  if (!number) return NullPointer(IidOf<IVisaSession>(), "number");
  std::lock_guard guard(lock_);
  *number = static_cast<SHORT>(name_.board);
  return S_OK;
}

HRESULT MessageSession::get_LockState(LONG* accessMode) {
  if (!accessMode) return NullPointer(IidOf<IVisaSession>(), "accessMode");
  std::lock_guard guard(lock_);
  *accessMode = lockState_;
  return S_OK;
}

HRESULT MessageSession::get_Timeout(LONG* milliseconds) {
  if (!milliseconds) return NullPointer(IidOf<IVisaSession>(), "milliseconds");
  std::lock_guard guard(lock_);
  *milliseconds = io_.timeoutMs;
  return S_OK;
}

HRESULT MessageSession::put_Timeout(LONG milliseconds) {
  // Values below VI_TMO_INFINITE are rejected before the lock is taken. VI_TMO_INFINITE itself is
  // kept as it is and means no time limit.
  if (milliseconds < VI_TMO_INFINITE)
    return Fail(VI_ERROR_INV_PARAMETER, IidOf<IVisaSession>(), "timeout " + std::to_string(milliseconds) + " ms");
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IVisaSession>()));
  io_.timeoutMs = milliseconds;
  PushSettings();
  return S_OK;
}

HRESULT MessageSession::LockRsrc(LONG type, LONG lockTimeout, BSTR requestedKey, BSTR* accessKey) {
  // Cleared first, so every failing path below leaves the caller's key null. An exclusive lock
  // never fills it either.
  if (accessKey) *accessKey = nullptr;
  if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK)
    return Fail(VI_ERROR_INV_PARAMETER, IidOf<IVisaSession>(), "lock type " + std::to_string(type));
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IVisaSession>()));
  const bool shared = type == VI_SHARED_LOCK;
  HX_RETURN_IF_FAILED(RequireOffered(shared ? kind_->sharedLock : kind_->canLock, *kind_,
                                     shared ? "a shared lock" : "locking", IidOf<IVisaSession>()));
  std::string detail;
  std::string key;
  if (shared) {
    // No key asked for: one of our own, handed back for other sessions to share.
    key = com::Utf8FromBstr(requestedKey);
    // The generated key joins the process id with the session's address, so two live sessions of
    // one process cannot produce the same key.
    if (key.empty())
      key = "halvx-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  }
  // The transport decides whether the lock is granted within lockTimeout. lockState_ changes only
  // after it succeeded.
  const HRESULT hr =
      shared ? transport_->LockShared(lockTimeout, key, &detail) : transport_->Lock(lockTimeout, &detail);
  if (FAILED(hr)) return Fail(hr, IidOf<IVisaSession>(), detail);
  lockState_ = type;
  if (shared && accessKey) *accessKey = com::BstrFromUtf8(key);
  return S_OK;
}

HRESULT MessageSession::UnlockRsrc() {
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IVisaSession>()));
  HX_RETURN_IF_FAILED(RequireOffered(kind_->canLock, *kind_, "locking", IidOf<IVisaSession>()));
  std::string detail;
  const HRESULT hr = transport_->Unlock(&detail);
  if (FAILED(hr)) return Fail(hr, IidOf<IVisaSession>(), detail);
  lockState_ = VI_NO_LOCK;
  return S_OK;
}

// Needs no open session, because it reads only cached fields and the event engine. The kind_ test
// below covers a session never attached.
HRESULT MessageSession::GetAttribute(LONG attribute, VARIANT* value) {
  if (!value) return NullPointer(IidOf<IVisaSession>(), "value");
  std::lock_guard guard(lock_);
  // VariantInit leaves the value VT_EMPTY, so an unsupported attribute returns with an empty
  // VARIANT.
  VariantInit(value);
  const bool tcpip = name_.interfaceType == InterfaceType::kTcpip;
  const bool serial = kind_ && kind_->serialSettings;
  switch (attribute) {
    case VI_ATTR_RSRC_NAME:
      value->vt = VT_BSTR;
      value->bstrVal = com::BstrFromUtf8(name_.canonical);
      return S_OK;
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_TERMCHAR_EN:
      value->vt = VT_BOOL;
      value->boolVal =
          (attribute == VI_ATTR_SEND_END_EN ? io_.sendEnd : io_.termCharEnabled) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case VI_ATTR_TERMCHAR:
      value->vt = VT_UI1;
      value->bVal = io_.termChar;
      return S_OK;
    case VI_ATTR_TMO_VALUE:
      value->vt = VT_UI4;
      value->ulVal = static_cast<ULONG>(io_.timeoutMs);  // -1 reads as 0xFFFFFFFF, VISA's infinite
      return S_OK;
    case VI_ATTR_INTF_TYPE:
      value->vt = VT_UI2;
      value->uiVal = static_cast<USHORT>(name_.interfaceType);
      return S_OK;
    case VI_ATTR_INTF_NUM:
      value->vt = VT_UI2;
      value->uiVal = name_.board;
      return S_OK;
    case VI_ATTR_HALVX_MAX_REPLY_SIZE:
      value->vt = VT_UI4;
      value->ulVal = io_.maxReplyBytes;
      return S_OK;
    case VI_ATTR_MAX_QUEUE_LENGTH:
    case VI_ATTR_HALVX_SRQ_POLL_INTERVAL:
    case VI_ATTR_HALVX_SRQ_DROPPED:
    case VI_ATTR_HALVX_SRQ_STB_FAILURES:
    case VI_ATTR_HALVX_SRQ_IGNORED_CALLS:
    case VI_ATTR_HALVX_SRQ_POLLS:
      value->vt = VT_UI4;
      value->ulVal = attribute == VI_ATTR_MAX_QUEUE_LENGTH          ? events_.QueueLength()
                     : attribute == VI_ATTR_HALVX_SRQ_POLL_INTERVAL ? events_.PollIntervalMs()
                     : attribute == VI_ATTR_HALVX_SRQ_DROPPED       ? events_.Dropped()
                     : attribute == VI_ATTR_HALVX_SRQ_STB_FAILURES  ? events_.StbFailures()
                     : attribute == VI_ATTR_HALVX_SRQ_POLLS         ? events_.Polls()
                                                                    : events_.IgnoredCalls();
      return S_OK;
    default: break;
  }
  // The TCPIP attributes are answered only for a TCPIP resource. Any other interface falls through
  // to the final VI_ERROR_NSUP_ATTR.
  if (tcpip && (attribute == VI_ATTR_TCPIP_ADDR || attribute == VI_ATTR_TCPIP_DEVICE_NAME)) {
    // The device name exists only for an INSTR resource. Setting attribute to 0 makes every check
    // below miss, so the call ends in VI_ERROR_NSUP_ATTR.
    if (attribute == VI_ATTR_TCPIP_DEVICE_NAME && name_.kind != ResourceKind::kTcpipInstr)
      attribute = 0;
    else {
      value->vt = VT_BSTR;
      value->bstrVal = com::BstrFromUtf8(attribute == VI_ATTR_TCPIP_ADDR ? name_.host : name_.lanDeviceName);
      return S_OK;
    }
  }
  if (attribute == VI_ATTR_TCPIP_PORT && name_.kind == ResourceKind::kTcpipSocket) {
    value->vt = VT_UI2;
    value->uiVal = name_.port;
    return S_OK;
  }
  // Most serial attributes are 16-bit. The baud rate is switched to VT_UI4, and an unknown
  // attribute resets vt to VT_EMPTY before the failure.
  if (serial) {
    value->vt = VT_UI2;
    switch (attribute) {
      case VI_ATTR_ASRL_BAUD:
        value->vt = VT_UI4;
        value->ulVal = serial_.baud;
        return S_OK;
      case VI_ATTR_ASRL_DATA_BITS: value->uiVal = serial_.dataBits; return S_OK;
      case VI_ATTR_ASRL_PARITY: value->uiVal = static_cast<USHORT>(serial_.parity); return S_OK;
      case VI_ATTR_ASRL_STOP_BITS: value->uiVal = static_cast<USHORT>(serial_.stopBits); return S_OK;
      case VI_ATTR_ASRL_FLOW_CNTRL: value->uiVal = serial_.flowControl; return S_OK;
      default: value->vt = VT_EMPTY; break;
    }
  }
  return Fail(VI_ERROR_NSUP_ATTR, IidOf<IVisaSession>(), "attribute " + std::to_string(attribute));
}

HRESULT MessageSession::SetAttribute(LONG attribute, VARIANT value) {
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IVisaSession>()));
  return SetAttributeLocked(attribute, value);
}

// The caller holds lock_ and has checked that the session is open.
HRESULT MessageSession::SetAttributeLocked(LONG attribute, const VARIANT& value) {
  // VariantChangeType does the conversion, so a VT_BSTR "500" sets a 500 ms time-out. A value that
  // cannot convert reports VI_ERROR_NSUP_ATTR_STATE through badValue.
  const auto as = [&](VARTYPE vt, com::Variant* out) { return VariantChangeType(out, &value, 0, vt); };
  com::Variant v;
  const auto badValue = [&] {
    return Fail(VI_ERROR_NSUP_ATTR_STATE, IidOf<IVisaSession>(), "value for attribute " + std::to_string(attribute));
  };
  switch (attribute) {
    case VI_ATTR_TMO_VALUE:
      // -1 (infinite) and any non-negative count are accepted. -2 is refused.
      if (FAILED(as(VT_I4, &v)) || v.lVal < VI_TMO_INFINITE) return badValue();
      io_.timeoutMs = v.lVal;
      PushSettings();
      return S_OK;
    case VI_ATTR_TERMCHAR:
      if (FAILED(as(VT_UI1, &v))) return badValue();
      io_.termChar = v.bVal;
      PushSettings();
      return S_OK;
    case VI_ATTR_HALVX_MAX_REPLY_SIZE:
      // Zero and anything above kMaxReplyBytesLimit are refused. The limit later bounds every
      // reply in ReadInto.
      if (FAILED(as(VT_UI4, &v)) || v.ulVal == 0 || v.ulVal > kMaxReplyBytesLimit) return badValue();
      io_.maxReplyBytes = v.ulVal;
      PushSettings();
      return S_OK;
    case VI_ATTR_MAX_QUEUE_LENGTH:
      if (FAILED(as(VT_UI4, &v)) || v.ulVal == 0 || v.ulVal > kMaxEventQueueLength) return badValue();
      events_.SetQueueLength(v.ulVal);
      return S_OK;
    case VI_ATTR_HALVX_SRQ_POLL_INTERVAL:
      if (FAILED(as(VT_UI4, &v)) || v.ulVal == 0 || v.ulVal > kMaxSrqPollIntervalMs) return badValue();
      events_.SetPollIntervalMs(v.ulVal);
      return S_OK;
    case VI_ATTR_HALVX_SRQ_DROPPED:
    case VI_ATTR_HALVX_SRQ_STB_FAILURES:
    case VI_ATTR_HALVX_SRQ_IGNORED_CALLS:
    case VI_ATTR_HALVX_SRQ_POLLS:
      // The event counters can only be read.
      return Fail(VI_ERROR_ATTR_READONLY, IidOf<IVisaSession>(), "attribute " + std::to_string(attribute));
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
      // Any non-zero boolVal counts as true, not only VARIANT_TRUE.
      if (FAILED(as(VT_BOOL, &v))) return badValue();
      (attribute == VI_ATTR_TERMCHAR_EN ? io_.termCharEnabled : io_.sendEnd) = v.boolVal != VARIANT_FALSE;
      PushSettings();
      return S_OK;
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_PORT:
    case VI_ATTR_TCPIP_DEVICE_NAME:
      return Fail(VI_ERROR_ATTR_READONLY, IidOf<IVisaSession>(), "attribute " + std::to_string(attribute));
    default: break;
  }
  // Only a transport kind with serialSettings takes these five. On any other kind they and every
  // unknown attribute fail alike.
  const bool serialAttribute = attribute == VI_ATTR_ASRL_BAUD || attribute == VI_ATTR_ASRL_DATA_BITS ||
                               attribute == VI_ATTR_ASRL_PARITY || attribute == VI_ATTR_ASRL_STOP_BITS ||
                               attribute == VI_ATTR_ASRL_FLOW_CNTRL;
  if (!serialAttribute || !kind_->serialSettings)
    return Fail(VI_ERROR_NSUP_ATTR, IidOf<IVisaSession>(), "attribute " + std::to_string(attribute));
  if (FAILED(as(VT_UI4, &v))) return badValue();
  // The line is reconfigured first; the cached settings change only when that worked.
  SerialSettings next = serial_;
  const ULONG n = v.ulVal;
  switch (attribute) {
    case VI_ATTR_ASRL_BAUD: next.baud = n; break;
    case VI_ATTR_ASRL_DATA_BITS: next.dataBits = static_cast<std::uint16_t>(n); break;
    case VI_ATTR_ASRL_PARITY:
      // Parity values above 4 are refused without reaching the line.
      if (n > 4) return badValue();
      next.parity = static_cast<Parity>(n);
      break;
    case VI_ATTR_ASRL_STOP_BITS:
      // Only the stop-bit values 10, 15 and 20 are accepted.
      if (n != 10 && n != 15 && n != 20) return badValue();
      next.stopBits = static_cast<StopBits>(n);
      break;
    default:
      // The default branch is VI_ATTR_ASRL_FLOW_CNTRL, the only serial attribute left, and it
      // refuses values above 7.
      if (n > 7) return badValue();
      next.flowControl = static_cast<std::uint16_t>(n);
      break;
  }
  std::string detail;
  // A failure leaves serial_ as it was, so GetAttribute keeps reporting the line's current
  // configuration.
  const HRESULT hr = transport_->ConfigureSerial(next, &detail);
  if (FAILED(hr)) return Fail(hr, IidOf<IVisaSession>(), detail);
  serial_ = next;
  return S_OK;
}

HRESULT MessageSession::Close() {
  // Waiters wake and the event thread stops before the link goes (a handler still running
  // finishes on its own, against a closed session).
  events_.Shutdown();
  IoLogScope log;  // delivers once the locks below are released, as in every operation here
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  // A second Close still stops the events above, then fails here with VI_ERROR_INV_OBJECT.
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IVisaSession>()));
  transport_->Close();
  if (log) log.Event(name_.canonical, "close", S_OK);
  // Dropping the transport makes every later operation fail in CheckOpen. GetAttribute still
  // answers from the cached name and settings.
  transport_.reset();
  lockState_ = VI_NO_LOCK;
  return S_OK;
}

// ---- IMessage --------------------------------------------------------------------------------

HRESULT MessageSession::ReadLocked(LONG count, std::size_t* got, REFIID iid, IoLogScope& log) {
  *got = 0;
  // Negative counts fail before the open check, so they report VI_ERROR_INV_PARAMETER even on a
  // closed session.
  if (count < 0) return Fail(VI_ERROR_INV_PARAMETER, iid, "read count " + std::to_string(count));
  HX_RETURN_IF_FAILED(CheckOpen(iid));
  // No read delivers more than one byte past the reply limit: a huge count allocates no more.
  const std::size_t cap = static_cast<std::size_t>(io_.maxReplyBytes) + 1;
  // Example: with maxReplyBytes 65536, a count of 1000000 becomes 65537.
  if (static_cast<std::size_t>(count) > cap) count = static_cast<LONG>(cap);
  // scratch_ only grows and is reused by later reads. Read and ReadString copy their result out of
  // it while still under the locks.
  if (scratch_.size() < static_cast<std::size_t>(count)) {
    try {
      scratch_.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      return Fail(VI_ERROR_ALLOC, iid, "read buffer of " + std::to_string(count) + " bytes");
    }
  }
  // ReadInto trims the span further by what the current exchange has already received.
  return ReadInto({scratch_.data(), static_cast<std::size_t>(count)}, got, iid, log);
}

HRESULT MessageSession::ReadInto(std::span<std::uint8_t> dest, std::size_t* got, REFIID iid, IoLogScope& log) {
  *got = 0;
  HX_RETURN_IF_FAILED(CheckOpen(iid));
  // At most one byte more than the limit leaves is asked for: enough to see that a reply is too
  // long, never more of it than that.
  const std::uint64_t limit = io_.maxReplyBytes;
  // replyBytes_ counts what earlier reads of this exchange already delivered. Example: limit 100
  // with 90 received leaves room 10, so a 50-byte request is cut to 11.
  const std::uint64_t room = limit > replyBytes_ ? limit - replyBytes_ : 0;
  if (dest.size() > room + 1) dest = dest.first(static_cast<std::size_t>(room + 1));
  unsigned reason = 0;
  std::string detail;
  const HRESULT hr = transport_->Read(dest, got, &reason, &detail);
  // Only the bytes that fit the span are logged, even if the transport reports more.
  if (log) log.Read(name_.canonical, dest.first(std::min(*got, dest.size())), reason, hr, detail);
  // A failed read ends the exchange. No byte count carries over to the next one.
  if (FAILED(hr)) {
    replyBytes_ = 0;
    replyPending_ = false;
    return Fail(hr, iid, detail);
  }
  // Continuing the example: 90 earlier plus 11 now exceeds 100. The reply's rest is drained or the
  // link reset in ReplyTooLong, and the caller gets no bytes.
  if (replyBytes_ + *got > limit) {
    *got = 0;
    replyBytes_ = 0;
    replyPending_ = false;
    const HRESULT tooLong = ReplyTooLong(reason != 0, iid);
    if (log) log.Event(name_.canonical, "reply over the maximum reply size", tooLong);
    return tooLong;
  }
  // A read reason, end or termination character, ends the exchange and resets the count. END gives
  // S_OK, and otherwise the termination character ended it.
  if (reason != 0) {
    replyBytes_ = 0;
    replyPending_ = false;
    return (reason & kReasonEnd) ? S_OK : VISACOM_S_TERM_CHAR;
  }
  // No end yet: the bytes count against the limit for the next read. With 90 plus 10, a later read
  // has room 0 and asks for one byte only.
  replyBytes_ += *got;
  return VISACOM_S_MAX_CNT;
}

// Runs with both session locks held. ended is true when the over-long read itself finished the
// reply, and then nothing is drained.
HRESULT MessageSession::ReplyTooLong(bool ended, REFIID iid) {
  std::string text = "the reply is longer than the maximum reply size of " + std::to_string(io_.maxReplyBytes) +
                     " bytes (attribute VI_ATTR_HALVX_MAX_REPLY_SIZE, option MaxReplySize)";
  // The rest is read and dropped within what is left of the exchange's deadline (each read
  // below continues the same exchange); a rest that does not end in time, or a peer that
  // fails, costs the link instead.
  HRESULT hr = S_OK;
  std::string detail;
  // Each drain read takes at most 16384 bytes. The loop continues until a read reports a reason or
  // fails.
  std::uint8_t sink[16384];
  while (!ended) {
    std::size_t n = 0;
    unsigned reason = 0;
    // detail keeps the last transport message, which the error text quotes when the rest does not
    // end.
    hr = transport_->Read(sink, &n, &reason, &detail);
    if (FAILED(hr)) break;
    ended = reason != 0;
  }
  // Every outcome here is VI_ERROR_IO. Only the text says whether the link survived.
  if (ended) return Fail(VI_ERROR_IO, iid, text + "; the rest of it was discarded");
  std::string why;
  // Resynchronize is tried only when the drain failed. Its own failure is added to the text.
  if (FAILED(transport_->Resynchronize(&why)))
    return Fail(VI_ERROR_IO, iid,
                text + "; its rest did not end (" + detail + ") and the link could not be reset: " + why);
  return Fail(VI_ERROR_IO, iid, text + "; its rest did not end (" + detail + "), so the link was reset");
}

HRESULT MessageSession::Read(LONG count, SAFEARRAY** buffer) {
  if (!buffer) return NullPointer(IidOf<IMessage>(), "buffer");
  *buffer = nullptr;
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  std::size_t got = 0;
  const HRESULT hr = ReadLocked(count, &got, IidOf<IMessage>(), log);
  if (FAILED(hr)) return hr;
  // A read of zero bytes still yields an empty array, not null.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(got));
  if (!array) return Fail(VI_ERROR_ALLOC, IidOf<IMessage>(), "result array");
  if (got > 0) std::memcpy(array->pvData, scratch_.data(), got);
  *buffer = array;
  // hr may be a success code other than S_OK, such as VISACOM_S_MAX_CNT or VISACOM_S_TERM_CHAR,
  // which tells the caller whether the reply has more.
  return hr;
}

HRESULT MessageSession::ReadBytes(BYTE* buffer, LONG count, LONG* retCount) {
  if (retCount) *retCount = 0;
  if (!buffer && count > 0) return NullPointer(IidOf<IMessage>(), "buffer");
  if (count < 0) return Fail(VI_ERROR_INV_PARAMETER, IidOf<IMessage>(), "read count " + std::to_string(count));
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  std::size_t got = 0;
  // The caller's buffer is the read's destination, so ReadLocked's scratch buffer and its cap are
  // skipped. ReadInto still trims the span to the reply limit.
  const HRESULT hr = ReadInto({buffer, static_cast<std::size_t>(count)}, &got, IidOf<IMessage>(), log);
  // Written even when the read failed, so a count the transport left in got still reaches the
  // caller.
  if (retCount) *retCount = static_cast<LONG>(got);
  return hr;
}

HRESULT MessageSession::WriteBytes(const BYTE* buffer, LONG count, LONG* retCount) {
  if (retCount) *retCount = 0;
  // A null buffer is allowed with a count of 0, and the resulting empty write still runs.
  if (!buffer && count > 0) return NullPointer(IidOf<IMessage>(), "buffer");
  if (count < 0) return Fail(VI_ERROR_INV_PARAMETER, IidOf<IMessage>(), "write count " + std::to_string(count));
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  return WriteLocked({buffer, static_cast<std::size_t>(count)}, retCount, IidOf<IMessage>(), log);
}

HRESULT MessageSession::ReadString(LONG count, BSTR* buffer) {
  if (!buffer) return NullPointer(IidOf<IMessage>(), "buffer");
  *buffer = nullptr;
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  std::size_t got = 0;
  const HRESULT hr = ReadLocked(count, &got, IidOf<IMessage>(), log);
  if (FAILED(hr)) return hr;
  *buffer = com::BstrFromUtf8({reinterpret_cast<const char*>(scratch_.data()), got});
  // The conversion runs under the locks, because scratch_ may be overwritten by the next read once
  // they are released.
  if (!*buffer) return Fail(VI_ERROR_ALLOC, IidOf<IMessage>(), "result string");
  return hr;
}

HRESULT MessageSession::WriteLocked(std::span<const std::uint8_t> data, LONG* retCount, REFIID iid, IoLogScope& log) {
  HX_RETURN_IF_FAILED(CheckOpen(iid));
  std::size_t written = 0;
  std::string detail;
  replyBytes_ = 0;  // a write begins a new exchange
  // A SCPI query (a '?' in the message) has a reply coming: no status poll until it is read.
  replyPending_ = !data.empty() && std::memchr(data.data(), '?', data.size()) != nullptr;
  // VI_ATTR_SEND_END_EN decides whether END accompanies the last byte.
  const HRESULT hr = transport_->Write(data, io_.sendEnd, &written, &detail);
  // Only the bytes actually written are logged. The full message size goes in as requested, so a
  // short write shows in the line.
  if (log) log.Write(name_.canonical, data.first(std::min(written, data.size())), data.size(), hr, detail);
  // retCount receives the written count on failure too.
  if (retCount) *retCount = static_cast<LONG>(written);
  return FAILED(hr) ? Fail(hr, iid, detail) : S_OK;
}

HRESULT MessageSession::Write(SAFEARRAY* buffer, LONG* retCount) {
  if (retCount) *retCount = 0;
  VARTYPE vt = VT_EMPTY;
  // Signed and unsigned byte arrays are both accepted, as long as they are one-dimensional. The
  // checks run before any lock is taken.
  if (!buffer || SafeArrayGetDim(buffer) != 1 || FAILED(SafeArrayGetVartype(buffer, &vt)) ||
      (vt != VT_UI1 && vt != VT_I1))
    return Fail(VI_ERROR_INV_PARAMETER, IidOf<IMessage>(), "the buffer must be a one-dimensional byte array");
  // bytes stays alive until the call returns, so its data remains reachable through the write
  // below.
  com::SafeArrayData<const std::uint8_t> bytes(buffer);
  if (FAILED(bytes.Result())) return Fail(VI_ERROR_INV_PARAMETER, IidOf<IMessage>(), "the buffer cannot be accessed");
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  return WriteLocked({bytes.Data(), bytes.Size()}, retCount, IidOf<IMessage>(), log);
}

HRESULT MessageSession::WriteString(BSTR buffer, LONG* retCount) {
  if (retCount) *retCount = 0;
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  // text_ is a member reused by each WriteString, which is why it is filled under the locks.
  text_ = com::Utf16ToUtf8(com::BstrView(buffer));
  return WriteLocked({reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()}, retCount, IidOf<IMessage>(),
                     log);
}

HRESULT MessageSession::Clear() {
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  // The reply tracking is reset before the transport clears, so even a failed clear leaves no
  // reply pending to hold back status polls.
  replyBytes_ = 0;
  replyPending_ = false;
  std::string detail;
  const HRESULT hr = transport_->Clear(&detail);
  if (log) log.Event(name_.canonical, "clear", hr, detail);
  return FAILED(hr) ? Fail(hr, IidOf<IMessage>(), detail) : S_OK;
}

HRESULT MessageSession::AssertTrigger() {
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  // Triggering and remote/local control both depend on the kind's deviceControl flag.
  HX_RETURN_IF_FAILED(RequireOffered(kind_->deviceControl, *kind_, "the device trigger", IidOf<IMessage>()));
  std::string detail;
  const HRESULT hr = transport_->AssertTrigger(&detail);
  if (log) log.Event(name_.canonical, "trigger", hr, detail);
  return FAILED(hr) ? Fail(hr, IidOf<IMessage>(), detail) : S_OK;
}

HRESULT MessageSession::ControlREN(SHORT mode) {
  // The mode is checked against its range before any lock is taken.
  if (mode < VI_GPIB_REN_DEASSERT || mode > VI_GPIB_REN_ADDRESS_GTL)
    return Fail(VI_ERROR_INV_PARAMETER, IidOf<IMessage>(), "remote/local mode " + std::to_string(mode));
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  HX_RETURN_IF_FAILED(RequireOffered(kind_->deviceControl, *kind_, "remote/local control", IidOf<IMessage>()));
  std::string detail;
  const HRESULT hr = transport_->RemoteLocal(static_cast<std::uint16_t>(mode), &detail);
  if (log) log.Event(name_.canonical, "remote/local " + std::to_string(mode), hr, detail);
  return FAILED(hr) ? Fail(hr, IidOf<IMessage>(), detail) : S_OK;
}

HRESULT MessageSession::QueryStatusByte(std::uint8_t* stb, IoLogScope& log, std::string* detail) {
  // A byte stream has no out-of-band status byte: ask the instrument with the IEEE 488.2 query.
  std::string query = "*STB?";
  // The query ends in the session's termination character. The write below asks for END whatever
  // VI_ATTR_SEND_END_EN says.
  query += static_cast<char>(io_.termChar);
  std::size_t written = 0;
  HRESULT hr =
      transport_->Write({reinterpret_cast<const std::uint8_t*>(query.data()), query.size()}, true, &written, detail);
  if (log)
    log.Write(name_.canonical, {reinterpret_cast<const std::uint8_t*>(query.data()), written}, query.size(), hr,
              *detail);
  if (FAILED(hr)) {
    detail->insert(0, "*STB?: ");
    return hr;
  }
  // The reply goes to a stack buffer, not scratch_, so a caller's unread data in scratch_ is left
  // alone.
  std::uint8_t reply[kStbReplyLimit];
  std::size_t got = 0;
  unsigned reason = 0;
  hr = transport_->Read(reply, &got, &reason, detail);
  if (log) log.Read(name_.canonical, {reply, got}, reason, hr, *detail);
  if (FAILED(hr)) {
    detail->insert(0, "*STB?: ");
    return hr;
  }
  const std::string_view text(reinterpret_cast<const char*>(reply), got);
  // Example: "+16\n" ending in the termination character gives 16. A reply that fills all 64 bytes
  // without a read reason, or any unparsable text, is a protocol violation.
  if (reason == 0 || !ParseStb(text, stb)) {
    *detail = "the reply to *STB? is not a status byte: '" + std::string(text) + "'";
    return VI_ERROR_INP_PROT_VIOL;
  }
  return S_OK;
}

HRESULT MessageSession::ReadStatusByteLocked(std::uint8_t* stb, IoLogScope& log, std::string* detail) {
  // Returns raw codes with the reason in *detail. The callers decide whether to wrap them in Fail,
  // since the event thread does not.
  if (!transport_) {
    *detail = "the session was closed";
    return VI_ERROR_INV_OBJECT;
  }
  // A transport whose status byte comes from a query writes and reads on the message channel. That
  // is why the exchange must be idle.
  if (kind_->stbSource == StbSource::kQuery) {
    replyBytes_ = 0;  // the query begins a new exchange
    return QueryStatusByte(stb, log, detail);
  }
  // The out-of-band read is logged as an event carrying the byte's value, even when it failed.
  const HRESULT hr = transport_->ReadStb(stb, detail);
  if (log) log.Event(name_.canonical, "status byte " + std::to_string(*stb), hr, *detail);
  return hr;
}

HRESULT MessageSession::ReadSTB(SHORT* statusByte) {
  if (!statusByte) return NullPointer(IidOf<IMessage>(), "statusByte");
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  std::uint8_t stb = 0;
  std::string detail;
  const HRESULT hr = ReadStatusByteLocked(&stb, log, &detail);
  // Only a successful read touches the caller's statusByte.
  if (FAILED(hr)) return Fail(hr, IidOf<IMessage>(), detail);
  *statusByte = stb;
  return S_OK;
}

HRESULT MessageSession::get_TerminationCharacter(BYTE* termChar) {
  if (!termChar) return NullPointer(IidOf<IMessage>(), "termChar");
  std::lock_guard guard(lock_);
  *termChar = io_.termChar;
  return S_OK;
}

HRESULT MessageSession::put_TerminationCharacter(BYTE termChar) {
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  io_.termChar = termChar;
  PushSettings();
  return S_OK;
}

HRESULT MessageSession::get_TerminationCharacterEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return NullPointer(IidOf<IMessage>(), "enabled");
  std::lock_guard guard(lock_);
  *enabled = io_.termCharEnabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT MessageSession::put_TerminationCharacterEnabled(VARIANT_BOOL enabled) {
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  io_.termCharEnabled = enabled != VARIANT_FALSE;
  PushSettings();
  return S_OK;
}

HRESULT MessageSession::get_SendEndEnabled(VARIANT_BOOL* enabled) {
  if (!enabled) return NullPointer(IidOf<IMessage>(), "enabled");
  std::lock_guard guard(lock_);
  *enabled = io_.sendEnd ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT MessageSession::put_SendEndEnabled(VARIANT_BOOL enabled) {
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(IidOf<IMessage>()));
  io_.sendEnd = enabled != VARIANT_FALSE;
  PushSettings();
  return S_OK;
}

// ---- IMessageExchange ------------------------------------------------------------------------

HRESULT MessageSession::LockExchange() {
  // While a caller holds this lock between LockExchange and UnlockExchange, PollStatusByte reports
  // busy and ReadStatusByteWaiting keeps napping. The two calls must come in pairs.
  exchangeLock_.lock();
  return S_OK;
}

HRESULT MessageSession::UnlockExchange() {
  exchangeLock_.unlock();
  return S_OK;
}

// ---- IEventManager ---------------------------------------------------------------------------

HRESULT MessageSession::ArmServiceRequests() {
  REFIID iid = IidOf<IEventManager>();
  IoLogScope log;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  HX_RETURN_IF_FAILED(CheckOpen(iid));
  std::string detail;
  // A transport that pushes service requests reports them to the engine's sink. The engine itself
  // then arms without polling and without a starting MSS state.
  if (kind_->srqDelivery == SrqDelivery::kPushed) {
    const HRESULT hr = transport_->StartServiceRequests(events_.Sink(), &detail);
    if (FAILED(hr)) return Fail(hr, iid, "the instrument's service requests cannot be armed: " + detail);
    events_.Arm(false, false);
    return S_OK;
  }
  // Where MSS stands now, so that only a rise after this raises the event. A caller's reply
  // still unread keeps the query off: the first poll learns it instead.
  if (replyPending_) {
    // With a query reply still unread, the starting MSS state stays unknown, and polling learns it
    // on its first read.
    events_.Arm(true, std::nullopt);
    return S_OK;
  }
  std::uint8_t stb = 0;
  const HRESULT hr = ReadStatusByteLocked(&stb, log, &detail);
  if (FAILED(hr)) return Fail(hr, iid, "the status byte cannot be read to start polling it: " + detail);
  // kStbRequestBit selects the MSS bit. Only a rise after this snapshot counts as a new request.
  events_.Arm(true, (stb & kStbRequestBit) != 0);
  return S_OK;
}

void MessageSession::DisarmServiceRequests() {
  // The engine is disarmed without the session's locks. Only a pushing transport has anything
  // further to stop.
  events_.Disarm();
  // kind_ is set here because callers reach this method only after a successful arm, which needed
  // an open session.
  if (kind_->srqDelivery != SrqDelivery::kPushed) return;
  std::lock_guard exchange(exchangeLock_);
  std::lock_guard guard(lock_);
  if (transport_) transport_->StopServiceRequests();
}

HRESULT MessageSession::EnableEvent(LONG eventType, LONG mechanism, LONG) {
  REFIID iid = IidOf<IEventManager>();
  if (!KnownMechanism(mechanism) || mechanism == VI_ALL_MECH)
    return Fail(VI_ERROR_INV_MECH, iid, "mechanism " + std::to_string(mechanism));
  if (!IsServiceRequest(eventType, false))
    return Fail(VI_ERROR_INV_EVENT, iid,
                "event type " + std::to_string(eventType) + " is not delivered by this session");
  std::lock_guard control(eventControl_);
  // Arming happens only on the first enable. A later enable, with the engine already armed,
  // reaches neither the link nor the status byte.
  const bool wasArmed = events_.Armed();
  const EventResult r = events_.Enable(mechanism);
  if (FAILED(r.hr)) return Fail(r.hr, iid, r.detail);
  // ArmServiceRequests takes exchangeLock_ and then lock_ while eventControl_ is held. Event
  // control therefore always comes first in the lock order.
  if (!wasArmed) {
    const HRESULT hr = ArmServiceRequests();
    if (FAILED(hr)) {
      // A failed arm undoes the enable, so the engine is not left enabled but unarmed.
      bool nothingLeft = false;
      (void)events_.Disable(VI_ALL_MECH, &nothingLeft);  // nothing was enabled before
      return hr;
    }
  }
  // The engine's own result is passed through, including a success code other than S_OK.
  return r.hr;
}

HRESULT MessageSession::DisableEvent(LONG eventType, LONG mechanism) {
  REFIID iid = IidOf<IEventManager>();
  if (!KnownMechanism(mechanism)) return Fail(VI_ERROR_INV_MECH, iid, "mechanism " + std::to_string(mechanism));
  if (!IsServiceRequest(eventType, true))
    return Fail(VI_ERROR_INV_EVENT, iid,
                "event type " + std::to_string(eventType) + " is not delivered by this session");
  std::lock_guard control(eventControl_);
  {
    // lock_ is held only for the check. It is released before DisarmServiceRequests takes
    // exchangeLock_ and then lock_, keeping the usual order.
    std::lock_guard guard(lock_);
    HX_RETURN_IF_FAILED(CheckOpen(iid));
  }
  bool nothingLeft = false;
  const EventResult r = events_.Disable(mechanism, &nothingLeft);
  // Disarming happens only when the disable left nothing enabled and the engine was armed.
  if (nothingLeft && events_.Armed()) DisarmServiceRequests();
  return r.hr;
}

HRESULT MessageSession::DiscardEvents(LONG eventType, LONG mechanism) {
  REFIID iid = IidOf<IEventManager>();
  if (!KnownMechanism(mechanism)) return Fail(VI_ERROR_INV_MECH, iid, "mechanism " + std::to_string(mechanism));
  if (!IsServiceRequest(eventType, true))
    return Fail(VI_ERROR_INV_EVENT, iid,
                "event type " + std::to_string(eventType) + " is not delivered by this session");
  {
    std::lock_guard guard(lock_);
    HX_RETURN_IF_FAILED(CheckOpen(iid));
  }
  // Discarding touches only the engine's queue and takes neither eventControl_ nor the exchange
  // lock.
  return events_.Discard(mechanism).hr;
}

HRESULT MessageSession::WaitOnEvent(LONG timeout, LONG eventType, LONG, IUnknown** event) {
  REFIID iid = IidOf<IEventManager>();
  if (!event) return NullPointer(iid, "event");
  *event = nullptr;
  if (!IsServiceRequest(eventType, true))
    return Fail(VI_ERROR_INV_EVENT, iid,
                "event type " + std::to_string(eventType) + " is not delivered by this session");
  if (timeout < VI_TMO_INFINITE) return Fail(VI_ERROR_INV_PARAMETER, iid, "timeout " + std::to_string(timeout) + " ms");
  // Neither of the session's locks is held: the wait is the engine's alone.
  SHORT stb = 0;
  // stb is the status byte the engine recorded for the request. It becomes the event object's
  // value.
  const EventResult r = events_.Wait(timeout, &stb);
  if (FAILED(r.hr)) return Fail(r.hr, iid, r.detail);
  IServiceRequestEvent* object = nullptr;
  // Any failure to create the event object is reported as VI_ERROR_ALLOC.
  if (FAILED(CreateServiceRequestEvent(stb, &object))) return Fail(VI_ERROR_ALLOC, iid, "event object");
  *event = object;
  return S_OK;
}

HRESULT MessageSession::InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle, LONG) {
  REFIID iid = IidOf<IEventManager>();
  if (!IsServiceRequest(eventType, false))
    return Fail(VI_ERROR_INV_EVENT, iid,
                "event type " + std::to_string(eventType) + " is not delivered by this session");
  if (!handler) return Fail(VI_ERROR_INV_HNDLR_REF, iid, "the handler is null");
  // Installing changes only the engine's handler list. Arming waits for EnableEvent.
  std::lock_guard control(eventControl_);
  const EventResult r = events_.InstallHandler(handler, userHandle);
  return FAILED(r.hr) ? Fail(r.hr, iid, r.detail) : S_OK;
}

HRESULT MessageSession::UninstallHandler(LONG eventType, LONG userHandle, LONG) {
  REFIID iid = IidOf<IEventManager>();
  if (!IsServiceRequest(eventType, true))
    return Fail(VI_ERROR_INV_EVENT, iid,
                "event type " + std::to_string(eventType) + " is not delivered by this session");
  std::lock_guard control(eventControl_);
  const EventResult r = events_.UninstallHandler(userHandle);
  if (FAILED(r.hr)) return Fail(r.hr, iid, r.detail);
  // Removing the last handler can leave nothing enabled, and then the link stops delivering
  // requests too.
  if (!events_.AnyEnabled() && events_.Armed()) DisarmServiceRequests();
  return S_OK;
}

// ---- IEventHost: the event thread's way in ----------------------------------------------------

IEventHost::StbRead MessageSession::PollStatusByte(std::uint8_t* stb, std::string* detail) {
  // Only an idle session is polled: a caller's exchange is never interleaved or waited for.
  IoLogScope log;
  // try_lock makes a busy caller's exchange cost the poll one round instead of a wait. The
  // adopt_lock guard below releases the lock.
  if (!exchangeLock_.try_lock()) return StbRead::kBusy;
  std::lock_guard exchange(exchangeLock_, std::adopt_lock);
  std::lock_guard guard(lock_);
  // "*STB?" must not land between a caller's query and its reply; an out-of-band read may.
  if (replyPending_ && kind_ && kind_->stbSource == StbSource::kQuery) return StbRead::kBusy;
  // A success is kRead. Any failure, including a closed session, is kFailed with the reason in
  // *detail.
  return SUCCEEDED(ReadStatusByteLocked(stb, log, detail)) ? StbRead::kRead : StbRead::kFailed;
}

IEventHost::StbRead MessageSession::ReadStatusByteWaiting(const std::atomic<bool>& stop, std::uint8_t* stb,
                                                          std::string* detail) {
  LONG boundMs = 0;
  {
    std::lock_guard guard(lock_);
    // Waits no longer than the session's own time-out, or 10000 ms when that is infinite.
    boundMs = io_.timeoutMs < 0 ? kEventStbWaitMs : io_.timeoutMs;
  }
  // The exchange lock has no timed wait; a caller's exchange lasts a round trip or so, so short
  // naps that grow to a few milliseconds cost little and keep the stop request heard.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  // The naps double from 50 µs to a 2000 µs ceiling: 50, 100, 200 ... 1600, 2000, 2000.
  auto nap = std::chrono::microseconds(50);
  for (;;) {
    // A stop request reports kBusy, not kFailed.
    if (stop) return StbRead::kBusy;
    // A fresh scope each round, so whatever a read records is delivered once that round's locks
    // are released.
    IoLogScope log;
    // If the lock is free but a query reply is pending, the lock is released again and the loop
    // naps as though busy.
    if (exchangeLock_.try_lock()) {
      std::lock_guard exchange(exchangeLock_, std::adopt_lock);
      std::lock_guard guard(lock_);
      // A byte stream's "*STB?" must not land between a caller's query and its reply.
      if (!(kind_ && kind_->stbSource == StbSource::kQuery && replyPending_))
        return SUCCEEDED(ReadStatusByteLocked(stb, log, detail)) ? StbRead::kRead : StbRead::kFailed;
    }
    // The deadline is checked only after each failed attempt, so at least one try always happens.
    if (std::chrono::steady_clock::now() >= end) {
      *detail =
          "the session stayed busy for " + std::to_string(boundMs) + " ms, so the request's status byte was not read";
      return StbRead::kFailed;
    }
    std::this_thread::sleep_for(nap);
    nap = std::min(nap * 2, std::chrono::microseconds(2000));
  }
}

IEventManager* MessageSession::AcquireForHandler() {
  // dying_ turns this method into a no-op from FinalRelease onward.
  if (dying_) return nullptr;
  // A reference only while one is still held by someone: a count that reached zero stays there.
  ULONG n = refs_.load(std::memory_order_relaxed);
  // The count is only raised from a non-zero value. A failed compare_exchange_weak reloads n and
  // retries. Example: 2 becomes 3, while 0 yields null.
  while (n > 0) {
    if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return static_cast<IEventManager*>(this);
  }
  return nullptr;
}

HRESULT MessageSession::InterfaceSupportsErrorInfo(REFIID riid) {
  // Only IVisaSession, IMessage, IEventManager and IMessageControl report S_OK. Every other
  // interface, including IMessageBytes and IMessageExchange, gets S_FALSE.
  return riid == IidOf<IVisaSession>() || riid == IidOf<IMessage>() || riid == IidOf<IEventManager>() ||
                 riid == IidOf<IMessageControl>()
             ? S_OK
             : S_FALSE;
}

}  // namespace halvx::visa
