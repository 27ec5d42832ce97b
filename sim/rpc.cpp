// XDR, record marking and RPC message handling for the emulator's VXI-11 and portmapper servers.
#include "sim/rpc.h"

#include <sys/socket.h>

#include <cerrno>

namespace halvx::sim {

// Fails without moving on when fewer than four bytes remain; the subtraction cannot wrap because
// pos_ only ever advances past bytes that were checked to exist. Big-endian: bytes 00 00 01 02
// give 258.
bool XdrReader::U32(std::uint32_t& out) {
  if (data_.size() - pos_ < 4) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  out = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
        std::uint32_t{p[3]};
  pos_ += 4;
  return true;
}

bool XdrReader::I32(std::int32_t& out) {
  std::uint32_t u = 0;
  if (!U32(u)) return false;
  // Keeps the bit pattern, so 0xFFFFFFFF reads as -1.
  out = static_cast<std::int32_t>(u);
  return true;
}

bool XdrReader::Opaque(std::string& out, std::size_t maxLength) {
  std::uint32_t length = 0;
  // The length is checked against the caller's cap before any padding is computed or any bytes are
  // taken, so a huge announced length fails at once.
  if (!U32(length) || length > maxLength) return false;
  // Rounds up to the next multiple of four: a length of 5 occupies 8 bytes, of which 5 are kept
  // and 3 are padding that is skipped.
  std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~std::size_t{3};
  if (data_.size() - pos_ < padded) return false;
  // out changes only once the whole padded body is known to be present.
  out.assign(data_.substr(pos_, length));
  pos_ += padded;
  return true;
}

void XdrWriter::U32(std::uint32_t value) {
  // Most significant byte first: 258 is written as 00 00 01 02.
  data_.push_back(static_cast<char>(value >> 24));
  data_.push_back(static_cast<char>(value >> 16));
  data_.push_back(static_cast<char>(value >> 8));
  data_.push_back(static_cast<char>(value));
}

void XdrWriter::Opaque(std::string_view data) {
  U32(static_cast<std::uint32_t>(data.size()));
  data_.append(data);
  // The outer % 4 turns a full word of padding into none: size 5 gets 3 zero bytes, size 8 gets 0.
  data_.append((4 - data.size() % 4) % 4, '\0');
}

RpcParse ParseRpcCall(std::string_view message, RpcCall& call) {
  XdrReader r(message);
  std::uint32_t type = 0;
  std::uint32_t rpcVersion = 0;
  constexpr auto kCall = static_cast<std::uint32_t>(rpc::MessageType::kCall);
  // The xid is read before anything can fail on version, so a caller that gets kWrongRpcVersion
  // can still answer with the right xid.
  if (!r.U32(call.xid) || !r.U32(type) || type != kCall) return RpcParse::kGarbage;
  if (!r.U32(rpcVersion)) return RpcParse::kGarbage;
  if (rpcVersion != rpc::kVersion) return RpcParse::kWrongRpcVersion;
  if (!r.U32(call.prog) || !r.U32(call.vers) || !r.U32(call.proc)) return RpcParse::kGarbage;
  std::uint32_t flavor = 0;
  std::string body;
  // Each of the two auth bodies is read in full, flavor and up to 400 bytes, only to step past it
  // to the arguments.
  if (!r.U32(flavor) || !r.Opaque(body, 400)) return RpcParse::kGarbage;  // credentials
  if (!r.U32(flavor) || !r.Opaque(body, 400)) return RpcParse::kGarbage;  // verifier
  // args is a view into message, which must outlive every use of call.args.
  call.args = r.Rest();
  return RpcParse::kOk;
}

std::string RpcAcceptedReply(std::uint32_t xid, rpc::AcceptStatus status, std::string_view body) {
  XdrWriter w;
  w.U32(xid);
  w.U32(static_cast<std::uint32_t>(rpc::MessageType::kReply));
  w.U32(static_cast<std::uint32_t>(rpc::ReplyStatus::kAccepted));
  // An AUTH_NONE verifier is flavor 0 followed by a zero body length.
  w.U32(0);  // verifier AUTH_NONE
  w.U32(0);
  w.U32(static_cast<std::uint32_t>(status));
  // body is appended as is and must already be XDR-encoded.
  return w.Data() + std::string(body);
}

std::string RpcProgramMismatchReply(std::uint32_t xid, std::uint32_t version) {
  XdrWriter range;  // lowest and highest version spoken
  range.U32(version);
  range.U32(version);
  // Low and high are the same number, since the program speaks that one version.
  return RpcAcceptedReply(xid, rpc::AcceptStatus::kProgramMismatch, range.Data());
}

std::string RpcVersionMismatchReply(std::uint32_t xid) {
  XdrWriter w;
  w.U32(xid);
  w.U32(static_cast<std::uint32_t>(rpc::MessageType::kReply));
  w.U32(static_cast<std::uint32_t>(rpc::ReplyStatus::kDenied));
  // A denied reply has no verifier; the mismatch range follows the reject status directly.
  w.U32(static_cast<std::uint32_t>(rpc::RejectStatus::kRpcMismatch));
  w.U32(rpc::kVersion);
  w.U32(rpc::kVersion);
  return w.Data();
}

std::string RecordMark(std::string_view payload) {
  XdrWriter w;
  // The payload length must fit in 31 bits so that it stays clear of the last-fragment bit; a
  // 12-byte payload gets the mark 0x8000000C.
  w.U32(rpc::kLastFragment | static_cast<std::uint32_t>(payload.size()));
  return w.Data() + std::string(payload);
}

namespace {

// Reads exactly n bytes; kClosed on end of stream or error.
RecordResult ReadExact(int fd, char* out, std::size_t n, const StopSignal& stop) {
  std::size_t got = 0;
  while (got < n) {
    // Waits with no time limit; only the stop signal or readiness ends the wait.
    WaitResult w = WaitReadable(fd, -1, stop);
    if (w == WaitResult::kStopped) return RecordResult::kStopped;
    if (w != WaitResult::kReady) return RecordResult::kClosed;
    ssize_t r = recv(fd, out + got, n - got, 0);
    // A recv interrupted by a signal is retried; 0 means the peer closed, which counts as kClosed.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return RecordResult::kClosed;
    got += static_cast<std::size_t>(r);
  }
  return RecordResult::kOk;
}

}  // namespace

RecordResult ReadRecord(int fd, std::string& out, const StopSignal& stop) {
  // On any failure out may hold a partial message, so callers should use it only after kOk.
  out.clear();
  // Bounded: every fragment adds at least its header, and the total is capped.
  while (true) {
    unsigned char header[4];
    RecordResult r = ReadExact(fd, reinterpret_cast<char*>(header), 4, stop);
    if (r != RecordResult::kOk) return r;
    std::uint32_t mark = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                         (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    std::size_t length = mark & ~rpc::kLastFragment;
    // Checked before resize, so a mark announcing more than the 4 MiB cap is refused without
    // allocating for it.
    if (out.size() + length > rpc::kMaxRecord) return RecordResult::kTooLarge;
    std::size_t old = out.size();
    out.resize(old + length);
    // Zero-length fragments are allowed and add nothing.
    if (length > 0) {
      r = ReadExact(fd, out.data() + old, length, stop);
      if (r != RecordResult::kOk) return r;
    }
    // Fragments are joined in order until one carries the last-fragment bit.
    if (mark & rpc::kLastFragment) return RecordResult::kOk;
  }
}

}  // namespace halvx::sim
