// ONC RPC (RFC 5531) on the server side, written for the emulator: XDR encoding, TCP record
// marking, call headers and replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/net.h"

namespace halvx::sim {

class XdrReader {
 public:
  explicit XdrReader(std::string_view data) : data_(data) {}
  [[nodiscard]] bool U32(std::uint32_t& out);
  [[nodiscard]] bool I32(std::int32_t& out);
  // Variable-length opaque or string with its padding; fails above `maxLength`.
  [[nodiscard]] bool Opaque(std::string& out, std::size_t maxLength);
  std::string_view Rest() const { return data_.substr(pos_); }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

class XdrWriter {
 public:
  void U32(std::uint32_t value);
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void Opaque(std::string_view data);
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

namespace rpc {
inline constexpr std::uint32_t kVersion = 2;  // the only RPC version spoken here
// Largest record the servers accept; a client that sends more is disconnected.
inline constexpr std::size_t kMaxRecord = 4 * 1024 * 1024;
// The last-fragment bit of a record mark; the other 31 bits are the fragment's length.
inline constexpr std::uint32_t kLastFragment = 0x80000000u;

enum class MessageType : std::uint32_t { kCall = 0, kReply = 1 };
enum class ReplyStatus : std::uint32_t { kAccepted = 0, kDenied = 1 };
enum class AcceptStatus : std::uint32_t {
  kSuccess = 0,
  kProgramUnavailable = 1,
  kProgramMismatch = 2,
  kProcedureUnavailable = 3,
  kGarbageArgs = 4,
};
enum class RejectStatus : std::uint32_t { kRpcMismatch = 0 };
}  // namespace rpc

struct RpcCall {
  std::uint32_t xid = 0;
  std::uint32_t prog = 0;
  std::uint32_t vers = 0;
  std::uint32_t proc = 0;
  std::string_view args;
};

enum class RpcParse { kOk, kWrongRpcVersion, kGarbage };

// Parses a call message (credentials and verifier are read and ignored).
[[nodiscard]] RpcParse ParseRpcCall(std::string_view message, RpcCall& call);
// An accepted reply: `body` follows the accept status (results, or the mismatch range).
std::string RpcAcceptedReply(std::uint32_t xid, rpc::AcceptStatus status, std::string_view body);
// An accepted reply with PROG_MISMATCH naming the one version a program speaks.
std::string RpcProgramMismatchReply(std::uint32_t xid, std::uint32_t version);
// MSG_DENIED / RPC_MISMATCH (we speak RPC version 2 only).
std::string RpcVersionMismatchReply(std::uint32_t xid);
// A single last fragment with its record mark.
std::string RecordMark(std::string_view payload);

enum class RecordResult { kOk, kClosed, kStopped, kTooLarge };
// Reads one record-marked message (all fragments) from a stream socket.
[[nodiscard]] RecordResult ReadRecord(int fd, std::string& out, const StopSignal& stop);

}  // namespace halvx::sim
