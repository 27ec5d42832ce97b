// A misbehaving VXI-11 server for tests: a portmapper and a core channel on one 127.0.0.1 port,
// an echoing instrument behind it, and a fault from a table that spoils the answer to one call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvx::reliability {

enum class RpcFault {
  kNone,
  kNoReply,          // the call is never answered; later calls are
  kLateReply,        // the answer comes just before the answer to the next call
  kWrongXid,         // the answer carries another transaction id (the right one never comes)
  kStrayThenRight,   // a reply with another transaction id, then the right answer
  kFlood,            // replies with other transaction ids, a couple of hundred of them
  kShortRecord,      // the record header promises 40 bytes more than follow
  kUnendedRecord,    // half a record, then silence
  kUnendedFragment,  // a complete fragment that is not the last one, then silence
  kHugeRecord,       // a record header of 1 GiB
  kUndecodable,      // a complete reply with the right id whose results are cut short
  kDenied,           // MSG_DENIED (authentication error)
  kDrop,             // the connection is closed when the call arrives
  kDeviceError,      // VXI-11 error 17 (I/O error) in place of the call's error field
};

class HostileVxi11Server {
 public:
  // Listens on 127.0.0.1:port (0: a free port).
  explicit HostileVxi11Server(std::uint16_t port = 0);
  ~HostileVxi11Server();
  HostileVxi11Server(const HostileVxi11Server&) = delete;
  HostileVxi11Server& operator=(const HostileVxi11Server&) = delete;

  std::uint16_t Port() const { return port_; }
  // The transport option that points a client at this server's portmapper.
  std::string Options() const { return "PortmapperPort=" + std::to_string(port_); }

  // Spoils the answer to the next core call of procedure, after `skip` such calls answered well.
  // onFault runs in the server's thread when that call has arrived, before the fault is played
  // (the client is then waiting in the call).
  void Arm(RpcFault fault, std::uint32_t procedure, std::function<void()> onFault = {}, int skip = 0);
  // Every later reply goes out in fragments of this many bytes (0: one fragment).
  void SetFragmentSize(std::size_t bytes);
  // device_read hands out at most `bytes` of a reply per call, each answer `delayMs` late (0: at once).
  void SetDribble(std::size_t bytes, int delayMs);

  // Core-channel connections accepted so far, links created, and the link ids destroy_link named.
  int CoreConnections();
  int LinksCreated();
  std::vector<std::int32_t> DestroyedLinks();
  std::vector<std::uint32_t> Procedures();

 private:
  struct Connection;
  void Run();
  void Serve(int fd);
  bool ReadRecord(int fd, std::string* record);
  bool WaitReadable(int fd);
  void SendRecord(int fd, const std::string& body, bool last = true);
  bool Answer(int fd, Connection& c, const std::string& call);
  std::string Reply(std::uint32_t xid, const std::string& results) const;
  bool PlayFault(int fd, RpcFault fault, std::uint32_t xid, const std::string& reply, Connection& c);

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;

  std::mutex mutex_;
  RpcFault fault_ = RpcFault::kNone;
  std::uint32_t faultProcedure_ = 0;
  int faultSkip_ = 0;
  std::function<void()> onFault_;
  std::size_t fragmentSize_ = 0;
  std::size_t dribbleBytes_ = 0;
  int dribbleDelayMs_ = 0;
  int coreConnections_ = 0;
  int linksCreated_ = 0;
  std::int32_t nextLid_ = 1;
  std::vector<std::int32_t> destroyed_;
  std::vector<std::uint32_t> procedures_;
};

}  // namespace halvx::reliability
