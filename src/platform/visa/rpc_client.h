// A small ONC RPC client (RFC 5531) on one TCP connection: our own call header, reply decoding
// and transaction ids over record marking, with the bodies coded by the caller's XDR routines.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/visa/rpc_record.h"
#include "platform/visa/transport.h"

namespace halvx::visa::rpc {

enum class CallResult {
  kOk,
  kTimedOut,  // no reply within the deadline
  kBroken,    // the connection is lost or out of step; Broken() is now true
  kRejected,  // the server refused the call (denied, program or procedure unavailable ...)
  kBadReply,  // a complete reply that does not decode; the stream is still in step
  kCannotEncode,
};

// An XDR routine and the value it codes. The routine is kept as a generic function pointer and
// called only through its own type again.
class XdrBody {
 public:
  template <class T>
  XdrBody(bool_t (*routine)(XDR*, T*), T* value)
      : run_([](XDR* x, AnyRoutine routine, void* value) {
          return reinterpret_cast<bool_t (*)(XDR*, T*)>(routine)(x, static_cast<T*>(value));
        }),
        routine_(reinterpret_cast<AnyRoutine>(routine)),
        value_(value) {}
  bool_t Run(XDR* x) const { return run_(x, routine_, value_); }

 private:
  using AnyRoutine = void (*)();
  bool_t (*run_)(XDR*, AnyRoutine, void*);
  AnyRoutine routine_;
  void* value_;
};

class RpcClient {
 public:
  // Longest reply record accepted: a device_read answer is bounded by what the caller asked.
  static constexpr std::size_t kDefaultMaxRecord = 16u * 1024 * 1024;
  // Replies of other transactions skipped within one call before the stream is given up.
  static constexpr int kMaxSkippedReplies = 32;

  RpcClient();
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  // Takes a connected non-blocking socket for program/version; the client closes it.
  void Attach(int fd, std::uint32_t program, std::uint32_t version);
  void Close();
  bool Connected() const { return stream_.Fd() >= 0; }
  // The connection's socket (-1 when closed), for its addresses; the client keeps owning it.
  int Fd() const { return stream_.Fd(); }
  // True once the connection is lost or out of step: only a new connection helps then.
  bool Broken() const { return broken_; }
  void MarkBroken() { broken_ = true; }
  void SetMaxRecord(std::size_t bytes) { maxRecord_ = bytes; }

  // Calls procedure with args and decodes its results, all within deadline. dataBytes is the
  // size of the variable-length data in args (the call buffer is sized by it once). Replies to
  // other transactions (late answers of calls that timed out) are skipped. On failure *detail
  // says why.
  CallResult Call(std::uint32_t procedure, const XdrBody& args, std::size_t dataBytes, const XdrBody& results,
                  const Deadline& deadline, std::string* detail);
  // Sends a call without waiting: its reply, if any, is skipped by a later Call.
  CallResult Post(std::uint32_t procedure, const XdrBody& args, std::size_t dataBytes, const Deadline& deadline,
                  std::string* detail);

  std::uint32_t LastXid() const { return xid_; }

 private:
  CallResult Send(std::uint32_t procedure, const XdrBody& args, std::size_t dataBytes, const Deadline& deadline,
                  std::string* detail);
  CallResult Decode(const XdrBody& results, std::string* detail);
  CallResult Fail(StreamResult r, bool partial);

  RecordStream stream_;
  std::uint32_t program_ = 0;
  std::uint32_t version_ = 0;
  std::uint32_t xid_ = 0;
  std::uint32_t procedure_ = 0;  // of the call in progress, for messages
  bool broken_ = false;
  std::size_t maxRecord_ = kDefaultMaxRecord;
  std::vector<std::uint8_t> out_;  // the call record (capacity kept)
  std::vector<std::uint8_t> in_;   // the reply record (capacity kept)
};

}  // namespace halvx::visa::rpc
