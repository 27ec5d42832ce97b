// The ONC RPC client: call records built in one buffer, replies matched by transaction id and
// decoded (accepted or denied, AUTH_NONE), a connection given up once it is out of step.
#include "platform/visa/rpc_client.h"

#include <chrono>
#include <cstring>

namespace halvx::visa::rpc {
namespace {

constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kMsgAccepted = 0;
constexpr std::uint32_t kMsgDenied = 1;
constexpr std::uint32_t kAuthNone = 0;
// A verifier is at most 400 bytes.
constexpr std::uint32_t kMaxAuthBody = 400;
// xid, CALL, RPC version, program, version, procedure, credential and verifier (AUTH_NONE, empty).
constexpr std::size_t kCallHeader = 10 * 4;
// Room for the fixed fields of any argument structure beside its variable-length data.
constexpr std::size_t kFixedArgs = 64;

// PutWord writes big-endian: 0x01020304 becomes the bytes 01 02 03 04.
void PutWord(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Reads big-endian words from a reply; false past its end.
class WordReader {
 public:
  WordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Next(std::uint32_t* v) {
    // size_ - pos_ cannot wrap around, because pos_ only advances by amounts already checked
    // against what remains.
    if (size_ - pos_ < 4) return false;
    const std::uint8_t* p = data_ + pos_;
    *v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    pos_ += 4;
    return true;
  }
  bool Skip(std::size_t n) {
    if (size_ - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  std::size_t Position() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::string AcceptText(std::uint32_t status, std::uint32_t low, std::uint32_t high, std::uint32_t program,
                       std::uint32_t version, std::uint32_t procedure) {
  switch (status) {
    case 1: return "the server does not offer program " + std::to_string(program);
    case 2:
      return "the server offers versions " + std::to_string(low) + " to " + std::to_string(high) + " of program " +
             std::to_string(program) + ", not " + std::to_string(version);
    case 3: return "the server does not offer procedure " + std::to_string(procedure);
    case 4: return "the server could not decode the arguments of procedure " + std::to_string(procedure);
    case 5: return "the server reported a system error";
    default: return "the server answered with accept status " + std::to_string(status);
  }
}

}  // namespace

RpcClient::RpcClient() {
  // Transaction ids of two clients, or of two runs, should not coincide.
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Clock ticks folded from 64 to 32 bits are mixed with the object's address. Send then
  // increments this seed once per call.
  xid_ = static_cast<std::uint32_t>(now ^ (now >> 32) ^ reinterpret_cast<std::uintptr_t>(this));
}

// program and version go into every call header until the next Attach, and a new socket starts out
// not broken.
void RpcClient::Attach(int fd, std::uint32_t program, std::uint32_t version) {
  stream_.Attach(fd);
  program_ = program;
  version_ = version;
  broken_ = false;
}

void RpcClient::Close() {
  stream_.Close();
  broken_ = false;
}

// A timeout before any byte of the record moved keeps the client usable, and a late reply is
// skipped by its xid. Any other failure, or a timeout part-way through, breaks the client.
CallResult RpcClient::Fail(StreamResult r, bool partial) {
  if (r == StreamResult::kTimedOut) {
    // Nothing of the record was consumed: the stream is in step and the reply may still come.
    if (partial) broken_ = true;
    return CallResult::kTimedOut;
  }
  broken_ = true;
  return CallResult::kBroken;
}

CallResult RpcClient::Send(std::uint32_t procedure, const XdrBody& args, std::size_t dataBytes,
                           const Deadline& deadline, std::string* detail) {
  // A broken client refuses calls without touching the socket. Only Attach or Close clears the
  // flag.
  if (broken_ || !Connected()) {
    if (detail) *detail = "the connection is lost";
    broken_ = true;
    return CallResult::kBroken;
  }
  // The room covers the mark, 40 header bytes, kFixedArgs, dataBytes and 4 more bytes. The buffer
  // only grows, so one large call keeps its capacity for later calls.
  const std::size_t room = kMarkSize + kCallHeader + kFixedArgs + dataBytes + 4;
  if (out_.size() < room) out_.resize(room);
  // Each record gets a fresh xid. Call matches replies against it, so the xid of a timed-out call
  // is never expected again.
  ++xid_;
  procedure_ = procedure;
  std::uint8_t* p = out_.data() + kMarkSize;
  // The two zero words are the empty bodies of the AUTH_NONE credential and verifier.
  const std::uint32_t header[10] = {xid_,      kCall,     kRpcVersion, program_,  version_,
                                    procedure, kAuthNone, 0,           kAuthNone, 0};
  for (std::uint32_t word : header) {
    PutWord(p, word);
    p += 4;
  }
  XDR x;
  // The XDR stream covers only the space after the header, so arguments larger than the buffer
  // fail to encode.
  xdrmem_create(&x, reinterpret_cast<char*>(p), static_cast<u_int>(out_.size() - kMarkSize - kCallHeader), XDR_ENCODE);
  const bool encoded = args.Run(&x) != FALSE;
  // The position is read before xdr_destroy. The record sent is the mark, the header and these
  // used bytes.
  const std::size_t used = xdr_getpos(&x);
  xdr_destroy(&x);
  if (!encoded) {
    if (detail) *detail = "cannot encode the arguments of procedure " + std::to_string(procedure);
    return CallResult::kCannotEncode;
  }
  bool partial = false;
  const StreamResult r =
      stream_.Send(std::span<std::uint8_t>(out_.data(), kMarkSize + kCallHeader + used), deadline, &partial, detail);
  if (r == StreamResult::kOk) return CallResult::kOk;
  // A call that went out only in part leaves the server reading a record that never ends.
  return Fail(r, partial || r != StreamResult::kTimedOut);
}

CallResult RpcClient::Post(std::uint32_t procedure, const XdrBody& args, std::size_t dataBytes,
                           const Deadline& deadline, std::string* detail) {
  // A posted call uses up an xid like any other, so a later Call skips its reply as another
  // transaction.
  return Send(procedure, args, dataBytes, deadline, detail);
}

CallResult RpcClient::Call(std::uint32_t procedure, const XdrBody& args, std::size_t dataBytes, const XdrBody& results,
                           const Deadline& deadline, std::string* detail) {
  const CallResult sent = Send(procedure, args, dataBytes, deadline, detail);
  if (sent != CallResult::kOk) return sent;
  // skipped counts mismatched replies within this one call only.
  for (int skipped = 0;;) {
    bool partial = false;
    const StreamResult r = stream_.Receive(&in_, maxRecord_, deadline, &partial, detail);
    // Receive's partial flag tells whether a record was cut off. A clean timeout keeps the stream
    // in step.
    if (r != StreamResult::kOk) return Fail(r, partial);
    std::uint32_t xid = 0;
    WordReader reader(in_.data(), in_.size());
    if (!reader.Next(&xid)) {
      if (detail) *detail = "a reply record of " + std::to_string(in_.size()) + " bytes has no transaction id";
      broken_ = true;
      return CallResult::kBroken;
    }
    if (xid == xid_) return Decode(results, detail);
    // The late answer of a call that timed out, or a server that mixes up its replies.
    if (++skipped > kMaxSkippedReplies) {
      if (detail)
        *detail = "more than " + std::to_string(kMaxSkippedReplies) + " replies carried another transaction id";
      broken_ = true;
      return CallResult::kBroken;
    }
    // The deadline is checked between records, so a flow of foreign replies cannot stretch the
    // call.
    if (deadline.Expired()) {
      if (detail) *detail = "no reply within the timeout (only replies with another transaction id)";
      return CallResult::kTimedOut;
    }
  }
}

CallResult RpcClient::Decode(const XdrBody& results, std::string* detail) {
  WordReader r(in_.data(), in_.size());
  std::uint32_t xid = 0, type = 0, replyStatus = 0;
  if (!r.Next(&xid) || !r.Next(&type) || !r.Next(&replyStatus) || type != kReply) {
    if (detail) *detail = "the answer is not an RPC reply";
    return CallResult::kBadReply;
  }
  if (replyStatus == kMsgAccepted) {
    std::uint32_t flavor = 0, length = 0, accept = 0;
    // The verifier body is padded to a multiple of four: a length of 5 skips 8 bytes.
    if (!r.Next(&flavor) || !r.Next(&length) || length > kMaxAuthBody || !r.Skip((length + 3) & ~3u) ||
        !r.Next(&accept)) {
      if (detail) *detail = "the reply's verifier is malformed";
      return CallResult::kBadReply;
    }
    // Accept status 0 means success. The results are decoded from just after the status word, and
    // bytes after them are not checked.
    if (accept == 0) {
      XDR x;
      const std::size_t at = r.Position();
      xdrmem_create(&x, reinterpret_cast<char*>(in_.data() + at), static_cast<u_int>(in_.size() - at), XDR_DECODE);
      const bool decoded = results.Run(&x) != FALSE;
      xdr_destroy(&x);
      if (decoded) return CallResult::kOk;
      if (detail) *detail = "the reply's results do not decode";
      return CallResult::kBadReply;
    }
    std::uint32_t low = 0, high = 0;
    // Only accept status 2 carries a version range; for the other statuses low and high stay 0.
    if (accept == 2 && (!r.Next(&low) || !r.Next(&high))) {
      if (detail) *detail = "the reply's version range is malformed";
      return CallResult::kBadReply;
    }
    if (detail) *detail = AcceptText(accept, low, high, program_, version_, procedure_);
    return CallResult::kRejected;
  }
  // A denial is a complete reply, so kRejected leaves the stream in step and the client not
  // broken. Reject status 0 carries a version range, 1 an authentication status.
  if (replyStatus == kMsgDenied) {
    std::uint32_t reject = 0, a = 0, b = 0;
    if (!r.Next(&reject)) {
      if (detail) *detail = "the denial is malformed";
      return CallResult::kBadReply;
    }
    if (detail) {
      if (reject == 0 && r.Next(&a) && r.Next(&b))
        *detail = "the server speaks RPC versions " + std::to_string(a) + " to " + std::to_string(b) + " only";
      else if (reject == 1 && r.Next(&a))
        *detail = "the server refused the credentials (authentication status " + std::to_string(a) + ")";
      else
        *detail = "the server denied the call (status " + std::to_string(reject) + ")";
    }
    return CallResult::kRejected;
  }
  // An unknown reply status gives kBadReply, and the connection is not marked broken.
  if (detail) *detail = "the reply status " + std::to_string(replyStatus) + " is unknown";
  return CallResult::kBadReply;
}

}  // namespace halvx::visa::rpc
