// ONC RPC (RFC 5531) on the server side, written for the emulator: XDR encoding, TCP record
// marking, call headers and replies, plus a minimal synchronous TCP client for portmapper calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/net.h"

namespace halvx::sim {

class XdrReader {
 public:
  explicit XdrReader(std::string_view data) : data_(data) {}
  bool U32(std::uint32_t& out);
  bool I32(std::int32_t& out);
  // Variable-length opaque or string with its padding; fails above `maxLength`.
  bool Opaque(std::string& out, std::size_t maxLength);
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
inline constexpr std::uint32_t kCall = 0;
inline constexpr std::uint32_t kReply = 1;
inline constexpr std::uint32_t kMsgAccepted = 0;
inline constexpr std::uint32_t kMsgDenied = 1;
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kProgUnavail = 1;
inline constexpr std::uint32_t kProgMismatch = 2;
inline constexpr std::uint32_t kProcUnavail = 3;
inline constexpr std::uint32_t kGarbageArgs = 4;
inline constexpr std::uint32_t kRpcMismatch = 0;
// Largest record the servers accept; a client that sends more is disconnected.
inline constexpr std::size_t kMaxRecord = 4 * 1024 * 1024;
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
RpcParse ParseRpcCall(std::string_view message, RpcCall& call);
// An accepted reply: `body` follows the accept status (results, or the mismatch range).
std::string RpcAcceptedReply(std::uint32_t xid, std::uint32_t acceptStat, std::string_view body);
// MSG_DENIED / RPC_MISMATCH (we speak RPC version 2 only).
std::string RpcVersionMismatchReply(std::uint32_t xid);
// A single last fragment with its record mark.
std::string RecordMark(std::string_view payload);

enum class RecordResult { kOk, kClosed, kStopped, kTooLarge };
// Reads one record-marked message (all fragments) from a stream socket.
RecordResult ReadRecord(int fd, std::string& out, const StopSignal& stop);

// One RPC call over a fresh TCP connection with a deadline; the result body of an accepted,
// successful reply, or nullopt.
std::optional<std::string> RpcCallTcp(const std::string& address, std::uint16_t port,
                                      std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                                      std::string_view args, int timeoutMs);

}  // namespace halvx::sim
