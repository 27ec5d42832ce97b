// libtirpc-based VXI-11 test client: hand-written XDR routines over libtirpc's primitives.
#include "vxi11_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace halvx::sim::test {
namespace {

// Fields are in the order XdrCreateLinkArgs puts them on the wire. device is borrowed from the
// caller's string and must stay valid until Call returns.
struct CreateLinkArgs {
  int clientId;
  int lockDevice;
  u_int lockTimeout;
  const char* device;
};
// data points at the caller's string and is not owned, so that string must outlive the Call that
// encodes it.
struct WriteArgs {
  int lid;
  u_int ioTimeout;
  u_int lockTimeout;
  int flags;
  const std::string* data;
};
struct ReadArgs {
  int lid;
  u_int requestSize;
  u_int ioTimeout;
  u_int lockTimeout;
  int flags;
  int termChar;
};
// The field order here (flags before the two timeouts) is the wire order XdrGenericArgs encodes.
// It differs from WriteArgs and ReadArgs, so reordering the fields would not change the encoding
// but could mislead.
struct GenericArgs {
  int lid;
  int flags;
  u_int lockTimeout;
  u_int ioTimeout;
};
struct LockArgs {
  int lid;
  int flags;
  u_int lockTimeout;
};
// data points straight into the ReadResp being built, so decoded bytes land there without a second
// copy. error starts at -1 in Read, so a call that decodes nothing leaves -1.
struct ReadResult {
  int error;
  int reason;
  std::string* data;
};

// Encode only. xdr_string needs a char**, hence the const_cast. A device name longer than 4096
// bytes makes encoding fail, and the whole call fails with it.
bool_t XdrCreateLinkArgs(XDR* x, void* p) {
  auto* a = static_cast<CreateLinkArgs*>(p);
  char* device = const_cast<char*>(a->device);
  return xdr_int(x, &a->clientId) && xdr_int(x, &a->lockDevice) && xdr_u_int(x, &a->lockTimeout) &&
         xdr_string(x, &device, 4096);
}
// Decodes the four reply fields in wire order. If the call fails before any field is decoded, the
// LinkResp defaults remain, so error stays -1.
bool_t XdrLinkResp(XDR* x, void* p) {
  auto* r = static_cast<Vxi11Client::LinkResp*>(p);
  return xdr_int(x, &r->error) && xdr_int(x, &r->lid) && xdr_u_int(x, &r->abortPort) &&
         xdr_u_int(x, &r->maxRecvSize);
}
// The local pointer and length exist because xdr_bytes takes non-const pointers. Encoding sends
// the length, then the bytes padded to a multiple of four.
bool_t XdrWriteArgs(XDR* x, void* p) {
  auto* a = static_cast<WriteArgs*>(p);
  char* bytes = const_cast<char*>(a->data->data());
  u_int length = static_cast<u_int>(a->data->size());
  return xdr_int(x, &a->lid) && xdr_u_int(x, &a->ioTimeout) && xdr_u_int(x, &a->lockTimeout) &&
         xdr_int(x, &a->flags) && xdr_bytes(x, &bytes, &length, 0x7FFFFFFF);
}
bool_t XdrWriteResp(XDR* x, void* p) {
  auto* r = static_cast<Vxi11Client::WriteResp*>(p);
  return xdr_int(x, &r->error) && xdr_u_int(x, &r->size);
}
bool_t XdrReadArgs(XDR* x, void* p) {
  auto* a = static_cast<ReadArgs*>(p);
  return xdr_int(x, &a->lid) && xdr_u_int(x, &a->requestSize) && xdr_u_int(x, &a->ioTimeout) &&
         xdr_u_int(x, &a->lockTimeout) && xdr_int(x, &a->flags) && xdr_int(x, &a->termChar);
}
// bytes starts null so xdr_bytes allocates a buffer of the received length; it is copied into data
// and freed with free. The null check covers a zero-length reply for which no buffer was
// allocated, leaving data empty.
bool_t XdrReadResp(XDR* x, void* p) {
  auto* r = static_cast<ReadResult*>(p);
  if (!xdr_int(x, &r->error) || !xdr_int(x, &r->reason)) return FALSE;
  char* bytes = nullptr;
  u_int length = 0;
  if (!xdr_bytes(x, &bytes, &length, 0x7FFFFFFF)) return FALSE;
  if (bytes != nullptr) {
    r->data->assign(bytes, length);
    free(bytes);
  }
  return TRUE;
}
bool_t XdrGenericArgs(XDR* x, void* p) {
  auto* a = static_cast<GenericArgs*>(p);
  return xdr_int(x, &a->lid) && xdr_int(x, &a->flags) && xdr_u_int(x, &a->lockTimeout) &&
         xdr_u_int(x, &a->ioTimeout);
}
bool_t XdrLockArgs(XDR* x, void* p) {
  auto* a = static_cast<LockArgs*>(p);
  return xdr_int(x, &a->lid) && xdr_int(x, &a->flags) && xdr_u_int(x, &a->lockTimeout);
}
struct RemoteFuncArgs {
  u_int hostAddr;
  u_int hostPort;
  u_int progNum;
  u_int progVers;
  int progFamily;
};
struct EnableSrqArgs {
  int lid;
  bool_t enable;
  const std::string* handle;
};
bool_t XdrRemoteFuncArgs(XDR* x, void* p) {
  auto* a = static_cast<RemoteFuncArgs*>(p);
  return xdr_u_int(x, &a->hostAddr) && xdr_u_int(x, &a->hostPort) && xdr_u_int(x, &a->progNum) &&
         xdr_u_int(x, &a->progVers) && xdr_int(x, &a->progFamily);
}
// A handle longer than 1024 bytes fails encoding, so the call fails rather than truncating it.
bool_t XdrEnableSrqArgs(XDR* x, void* p) {
  auto* a = static_cast<EnableSrqArgs*>(p);
  char* bytes = const_cast<char*>(a->handle->data());
  u_int length = static_cast<u_int>(a->handle->size());
  return xdr_int(x, &a->lid) && xdr_bool(x, &a->enable) && xdr_bytes(x, &bytes, &length, 1024);
}
// Encodes nothing. It serves procedures with no arguments, such as DestroyIntrChan.
bool_t XdrVoid(XDR*, void*) { return TRUE; }
// Serves both directions: it encodes a lone link id (Unlock, DestroyLink, Abort) and decodes a
// reply that is a lone error code.
bool_t XdrInt(XDR* x, void* p) { return xdr_int(x, static_cast<int*>(p)); }
// The status byte arrives as a 32-bit unsigned value and is narrowed to its low 8 bits, e.g. 0x150
// becomes 0x50.
bool_t XdrStbResp(XDR* x, void* p) {
  auto* r = static_cast<Vxi11Client::StbResp*>(p);
  u_int stb = 0;
  if (!xdr_int(x, &r->error) || !xdr_u_int(x, &stb)) return FALSE;
  r->stb = static_cast<std::uint8_t>(stb);
  return TRUE;
}

// clnt_call takes libtirpc's xdrproc_t; this cast lets the (XDR*, void*) routines above be passed
// to it.
xdrproc_t Proc(bool_t (*f)(XDR*, void*)) { return reinterpret_cast<xdrproc_t>(f); }

}  // namespace

Vxi11Client::Vxi11Client(std::uint16_t port, std::uint32_t prog, std::uint32_t vers) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int sock = RPC_ANYSOCK;
  client_ = clnttcp_create(&addr, prog, vers, &sock, 0, 0);
  if (client_ != nullptr) {
    timeval tv{10, 0};  // every call returns well within this
    clnt_control(client_, CLSET_TIMEOUT, reinterpret_cast<char*>(&tv));
  }
}

// clnt_destroy closes the connection; the tests depend on this to drop a connection's links and
// locks.
Vxi11Client::~Vxi11Client() {
  if (client_ != nullptr) clnt_destroy(client_);
}

// Every request goes through here, and its outcome is kept for LastStatus. When the call fails,
// the response struct keeps its defaults, so the public methods report error -1.
clnt_stat Vxi11Client::Call(std::uint32_t proc, bool_t (*xargs)(XDR*, void*), void* args,
                            bool_t (*xres)(XDR*, void*), void* res) {
  if (client_ == nullptr) return status_ = RPC_FAILED;
  timeval timeout{10, 0};
  status_ = clnt_call(client_, proc, Proc(xargs), static_cast<char*>(args), Proc(xres),
                      static_cast<char*>(res), timeout);
  return status_;
}

Vxi11Client::LinkResp Vxi11Client::CreateLink(const std::string& device, bool lockDevice,
                                              std::uint32_t lockTimeoutMs) {
  CreateLinkArgs args{4711, lockDevice ? 1 : 0, lockTimeoutMs, device.c_str()};
  LinkResp resp;
  Call(10, XdrCreateLinkArgs, &args, XdrLinkResp, &resp);
  return resp;
}

Vxi11Client::WriteResp Vxi11Client::Write(int lid, const std::string& data, int flags,
                                          std::uint32_t ioTimeoutMs, std::uint32_t lockTimeoutMs) {
  WriteArgs args{lid, ioTimeoutMs, lockTimeoutMs, flags, &data};
  WriteResp resp;
  Call(11, XdrWriteArgs, &args, XdrWriteResp, &resp);
  return resp;
}

Vxi11Client::ReadResp Vxi11Client::Read(int lid, std::uint32_t requestSize,
                                        std::uint32_t ioTimeoutMs, int flags, char termChar,
                                        std::uint32_t lockTimeoutMs) {
  // termChar goes through unsigned char so a byte above 0x7F is sent as 128..255, e.g. '\xFF' as
  // 255 rather than -1.
  ReadArgs args{lid,           requestSize, ioTimeoutMs,
                lockTimeoutMs, flags,       static_cast<unsigned char>(termChar)};
  ReadResp resp;
  ReadResult result{-1, 0, &resp.data};
  Call(12, XdrReadArgs, &args, XdrReadResp, &result);
  resp.error = result.error;
  resp.reason = result.reason;
  return resp;
}

// Each Read asks for up to 65536 bytes and the pieces are appended until a read reports END. One
// trailing newline is then dropped, e.g. "2.5\n" gives "2.5". A failed write or read gives an
// empty string, which cannot be told apart from an empty reply.
std::string Vxi11Client::Query(int lid, const std::string& message) {
  if (Write(lid, message).error != 0) return {};
  std::string reply;
  for (int i = 0; i < 1000; ++i) {  // bounded: each read returns at least one byte or fails
    ReadResp r = Read(lid);
    if (r.error != 0) return {};
    reply += r.data;
    if (r.reason & kVxiReasonEnd) break;
  }
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

Vxi11Client::StbResp Vxi11Client::ReadStb(int lid) {
  // Sends flags 0, lock timeout 0 and an I/O timeout of 1000 ms.
  GenericArgs args{lid, 0, 0, 1000};
  StbResp resp;
  Call(13, XdrGenericArgs, &args, XdrStbResp, &resp);
  return resp;
}

// Serves every procedure whose arguments are the generic link/flags/timeouts set and whose reply
// is a lone error code. The I/O timeout is fixed at 1000 ms.
int Vxi11Client::Generic(std::uint32_t proc, int lid, int flags, std::uint32_t lockTimeoutMs) {
  GenericArgs args{lid, flags, lockTimeoutMs, 1000};
  int error = -1;
  Call(proc, XdrGenericArgs, &args, XdrInt, &error);
  return error;
}

int Vxi11Client::Lock(int lid, int flags, std::uint32_t lockTimeoutMs) {
  LockArgs args{lid, flags, lockTimeoutMs};
  int error = -1;
  Call(18, XdrLockArgs, &args, XdrInt, &error);
  return error;
}

int Vxi11Client::Unlock(int lid) {
  int error = -1;
  Call(19, XdrInt, &lid, XdrInt, &error);
  return error;
}

int Vxi11Client::DestroyLink(int lid) {
  int error = -1;
  Call(23, XdrInt, &lid, XdrInt, &error);
  return error;
}

// Only answered on a client made for the abort program. On the core program the server rejects
// procedure 1, and error stays -1.
int Vxi11Client::Abort(int lid) {
  int error = -1;
  Call(1, XdrInt, &lid, XdrInt, &error);
  return error;
}

int Vxi11Client::CreateIntrChan(std::uint32_t hostAddr, std::uint32_t hostPort,
                                std::uint32_t progNum, std::uint32_t progVers,
                                std::int32_t progFamily) {
  RemoteFuncArgs args{hostAddr, hostPort, progNum, progVers, progFamily};
  int error = -1;
  Call(25, XdrRemoteFuncArgs, &args, XdrInt, &error);
  return error;
}

int Vxi11Client::DestroyIntrChan() {
  int error = -1;
  Call(26, XdrVoid, nullptr, XdrInt, &error);
  return error;
}

int Vxi11Client::EnableSrq(int lid, bool enable, const std::string& handle) {
  // bool is mapped to TRUE or FALSE because xdr_bool encodes a bool_t.
  EnableSrqArgs args{lid, enable ? TRUE : FALSE, &handle};
  int error = -1;
  Call(20, XdrEnableSrqArgs, &args, XdrInt, &error);
  return error;
}

}  // namespace halvx::sim::test
