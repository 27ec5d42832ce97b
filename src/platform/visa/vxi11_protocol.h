// VXI-11 core channel and the interrupt channel's set-up: program numbers, procedures, flags,
// reason bits, the XDR structures and their hand-written encode/decode routines, and the one
// table from VXI-11 errors to statuses.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::visa::vxi11 {

inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kCoreVersion = 1;
// The interrupt channel: a server the controller runs, which the instrument calls one-way.
inline constexpr std::uint32_t kIntrProgram = 0x0607B1;
inline constexpr std::uint32_t kIntrVersion = 1;
inline constexpr std::uint32_t kDeviceIntrSrq = 30;
// Device_RemoteFunc's progFamily: the VXI-11 enumeration, not an IP protocol number.
inline constexpr std::int32_t kFamilyTcp = 0;
// device_enable_srq's handle is opaque<40>.
inline constexpr std::uint32_t kMaxSrqHandle = 40;
inline constexpr std::int32_t kErrorChannelEstablished = 29;
inline constexpr std::uint32_t kPortmapperProgram = 100000;
inline constexpr std::uint32_t kPortmapperVersion = 2;
inline constexpr std::uint32_t kPortmapperGetPort = 3;
inline constexpr std::uint32_t kProtocolTcp = 6;

enum Procedure : std::uint32_t {
  kCreateLink = 10,
  kDeviceWrite = 11,
  kDeviceRead = 12,
  kDeviceReadStb = 13,
  kDeviceClear = 15,
  kDeviceLock = 18,
  kDeviceUnlock = 19,
  kDeviceEnableSrq = 20,
  kDestroyLink = 23,
  kCreateIntrChan = 25,
  kDestroyIntrChan = 26,
};

inline constexpr std::int32_t kFlagWaitLock = 0x01;
inline constexpr std::int32_t kFlagEnd = 0x08;
inline constexpr std::int32_t kFlagTermCharSet = 0x80;

inline constexpr std::int32_t kReasonReqCnt = 1;
inline constexpr std::int32_t kReasonChr = 2;
inline constexpr std::int32_t kReasonEnd = 4;

// Longest device name accepted on the wire (names are short: "inst0", "gpib0,5").
inline constexpr std::uint32_t kMaxDeviceName = 256;

// Counted bytes: encoding sends data[0, size); decoding fills data up to capacity and sets
// size, failing when the peer sends more than capacity.
struct Opaque {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;
};

struct CreateLinkParms {
  std::int32_t clientId = 0;
  bool lockDevice = false;
  std::uint32_t lockTimeout = 0;
  std::string device;
};
struct CreateLinkResp {
  std::int32_t error = 0;
  std::int32_t lid = 0;
  std::uint16_t abortPort = 0;
  std::uint32_t maxRecvSize = 0;
};
struct DeviceWriteParms {
  std::int32_t lid = 0;
  std::uint32_t ioTimeout = 0;
  std::uint32_t lockTimeout = 0;
  std::int32_t flags = 0;
  Opaque data;
};
struct DeviceWriteResp {
  std::int32_t error = 0;
  std::uint32_t size = 0;
};
struct DeviceReadParms {
  std::int32_t lid = 0;
  std::uint32_t requestSize = 0;
  std::uint32_t ioTimeout = 0;
  std::uint32_t lockTimeout = 0;
  std::int32_t flags = 0;
  std::uint8_t termChar = 0;
};
struct DeviceReadResp {
  std::int32_t error = 0;
  std::int32_t reason = 0;
  Opaque data;
};
struct DeviceGenericParms {
  std::int32_t lid = 0;
  std::int32_t flags = 0;
  std::uint32_t lockTimeout = 0;
  std::uint32_t ioTimeout = 0;
};
struct DeviceLockParms {
  std::int32_t lid = 0;
  std::int32_t flags = 0;
  std::uint32_t lockTimeout = 0;
};
struct DeviceReadStbResp {
  std::int32_t error = 0;
  std::uint8_t stb = 0;
};
struct DeviceError {
  std::int32_t error = 0;
};
struct DeviceLink {
  std::int32_t lid = 0;
};
struct DeviceRemoteFunc {
  std::uint32_t hostAddr = 0;  // IPv4, host order here, big-endian on the wire
  std::uint32_t hostPort = 0;  // u_short in the RPCL: a full word on the wire
  std::uint32_t progNum = kIntrProgram;
  std::uint32_t progVers = kIntrVersion;
  std::int32_t progFamily = kFamilyTcp;
};
struct DeviceEnableSrqParms {
  std::int32_t lid = 0;
  bool enable = false;
  Opaque handle;  // at most kMaxSrqHandle bytes
};
// An empty argument or result (destroy_intr_chan's argument).
struct Void {};
struct PortmapMapping {
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint32_t protocol = 0;
  std::uint32_t port = 0;
};
struct PortmapPort {
  std::uint32_t port = 0;
};

// Each routine works in both directions (the XDR stream's x_op decides), as XDR routines do.
bool_t XdrOpaque(XDR* x, Opaque* v);
bool_t XdrCreateLinkParms(XDR* x, CreateLinkParms* v);
bool_t XdrCreateLinkResp(XDR* x, CreateLinkResp* v);
bool_t XdrDeviceWriteParms(XDR* x, DeviceWriteParms* v);
bool_t XdrDeviceWriteResp(XDR* x, DeviceWriteResp* v);
bool_t XdrDeviceReadParms(XDR* x, DeviceReadParms* v);
bool_t XdrDeviceReadResp(XDR* x, DeviceReadResp* v);
bool_t XdrDeviceGenericParms(XDR* x, DeviceGenericParms* v);
bool_t XdrDeviceLockParms(XDR* x, DeviceLockParms* v);
bool_t XdrDeviceReadStbResp(XDR* x, DeviceReadStbResp* v);
bool_t XdrDeviceError(XDR* x, DeviceError* v);
bool_t XdrDeviceLink(XDR* x, DeviceLink* v);
bool_t XdrDeviceRemoteFunc(XDR* x, DeviceRemoteFunc* v);
bool_t XdrDeviceEnableSrqParms(XDR* x, DeviceEnableSrqParms* v);
bool_t XdrVoid(XDR* x, Void* v);
bool_t XdrPortmapMapping(XDR* x, PortmapMapping* v);
bool_t XdrPortmapPort(XDR* x, PortmapPort* v);

struct ErrorRow {
  std::int32_t error;
  HRESULT status;
  std::string_view text;
};

// The single translation from VXI-11 error numbers to statuses.
std::span<const ErrorRow> ErrorTable();
// The row of error; an error number outside the table gives VI_ERROR_SYSTEM_ERROR's row.
const ErrorRow& MapError(std::int32_t error);

}  // namespace halvx::visa::vxi11
