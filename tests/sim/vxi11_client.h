// A small VXI-11 core-channel client for the tests, on libtirpc (a client no one here wrote
// the RPC layer of), talking to a known port without a portmapper; it sets up interrupt
// channels too.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <string>

namespace halvx::sim::test {

inline constexpr int kVxiFlagWaitLock = 0x01;
inline constexpr int kVxiFlagEnd = 0x08;
inline constexpr int kVxiFlagTermChar = 0x80;
inline constexpr int kVxiReasonRequestCount = 1;
inline constexpr int kVxiReasonTermChar = 2;
inline constexpr int kVxiReasonEnd = 4;

class Vxi11Client {
 public:
  // Connects to program `prog` (core 0x0607AF, or abort 0x0607B0) version `vers` at the port.
  Vxi11Client(std::uint16_t port, std::uint32_t prog = 0x0607AF, std::uint32_t vers = 1);
  ~Vxi11Client();
  Vxi11Client(const Vxi11Client&) = delete;
  Vxi11Client& operator=(const Vxi11Client&) = delete;

  bool Connected() const { return client_ != nullptr; }
  // The status of the last RPC call (RPC_SUCCESS, RPC_CANTRECV ...).
  clnt_stat LastStatus() const { return status_; }

  struct LinkResp {
    int error = -1;
    int lid = 0;
    std::uint32_t abortPort = 0;
    std::uint32_t maxRecvSize = 0;
  };
  LinkResp CreateLink(const std::string& device, bool lockDevice = false,
                      std::uint32_t lockTimeoutMs = 0);
  struct WriteResp {
    int error = -1;
    std::uint32_t size = 0;
  };
  WriteResp Write(int lid, const std::string& data, int flags = kVxiFlagEnd,
                  std::uint32_t ioTimeoutMs = 2000, std::uint32_t lockTimeoutMs = 0);
  struct ReadResp {
    int error = -1;
    int reason = 0;
    std::string data;
  };
  ReadResp Read(int lid, std::uint32_t requestSize = 65536, std::uint32_t ioTimeoutMs = 2000,
                int flags = 0, char termChar = 0, std::uint32_t lockTimeoutMs = 0);
  // Writes `message` with END and reads the whole reply (until END); empty on failure.
  std::string Query(int lid, const std::string& message);
  struct StbResp {
    int error = -1;
    std::uint8_t stb = 0;
  };
  StbResp ReadStb(int lid);
  // device_trigger 14, device_clear 15, device_remote 16, device_local 17.
  int Generic(std::uint32_t proc, int lid, int flags = 0, std::uint32_t lockTimeoutMs = 0);
  int Lock(int lid, int flags = 0, std::uint32_t lockTimeoutMs = 0);
  int Unlock(int lid);
  int DestroyLink(int lid);
  // device_abort on the abort program (use a client made for 0x0607B0 on the abort port).
  int Abort(int lid);
  // create_intr_chan: where the controller's DEVICE_INTR server listens (family 0 = TCP).
  int CreateIntrChan(std::uint32_t hostAddr, std::uint32_t hostPort,
                     std::uint32_t progNum = 0x0607B1, std::uint32_t progVers = 1,
                     std::int32_t progFamily = 0);
  int DestroyIntrChan();
  // device_enable_srq; the handle is sent whatever its length (the protocol allows 40 bytes).
  int EnableSrq(int lid, bool enable, const std::string& handle);

 private:
  clnt_stat Call(std::uint32_t proc, bool_t (*xargs)(XDR*, void*), void* args,
                 bool_t (*xres)(XDR*, void*), void* res);

  CLIENT* client_ = nullptr;
  clnt_stat status_ = RPC_SUCCESS;
};

}  // namespace halvx::sim::test
