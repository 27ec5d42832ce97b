// The VXI-11 protocol as the emulator speaks it: program numbers, procedure numbers, error
// codes, flags and reasons, the XDR decoding of each procedure's parameters, and the argument
// of the interrupt channel's call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/rpc.h"

namespace halvx::sim {

namespace vxi11 {
inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAsyncProgram = 0x0607B0;
// DEVICE_INTR: the controller serves it, the instrument calls it on the interrupt channel.
inline constexpr std::uint32_t kIntrProgram = 0x0607B1;
inline constexpr std::uint32_t kVersion = 1;         // of each of the three programs
inline constexpr std::uint32_t kDeviceIntrSrq = 30;  // the one procedure of DEVICE_INTR
inline constexpr std::size_t kMaxSrqHandle = 40;
inline constexpr std::uint32_t kMaxRecvSize = 65536;
// Longest a device_read or a lock wait may block, whatever time-out the client asks for.
inline constexpr std::uint32_t kMaxWaitMs = 120000;

enum class Procedure : std::uint32_t {
  kNull = 0,         // either program
  kDeviceAbort = 1,  // abort program
  kCreateLink = 10,  // the rest: core program
  kDeviceWrite = 11,
  kDeviceRead = 12,
  kDeviceReadStb = 13,
  kDeviceTrigger = 14,
  kDeviceClear = 15,
  kDeviceRemote = 16,
  kDeviceLocal = 17,
  kDeviceLock = 18,
  kDeviceUnlock = 19,
  kDeviceEnableSrq = 20,
  kDeviceDocmd = 22,
  kDestroyLink = 23,
  kCreateIntrChan = 25,
  kDestroyIntrChan = 26,
};

enum class Error : std::int32_t {
  kOk = 0,
  kDeviceNotAccessible = 3,
  kInvalidLink = 4,
  kParameter = 5,
  kChannelNotEstablished = 6,
  kOperationNotSupported = 8,
  kOutOfResources = 9,
  kLocked = 11,
  kNoLockHeld = 12,
  kIoTimeout = 15,
  kChannelAlreadyEstablished = 29,
};

// Device_RemoteFunc's progFamily: the transport of the interrupt channel (not IPPROTO numbers).
inline constexpr std::int32_t kFamilyTcp = 0;
inline constexpr std::int32_t kFamilyUdp = 1;

// Bits of the flags parameter.
inline constexpr std::int32_t kFlagWaitLock = 0x01;
inline constexpr std::int32_t kFlagEnd = 0x08;
inline constexpr std::int32_t kFlagTermChar = 0x80;
// Bits of device_read's reason.
inline constexpr std::int32_t kReasonRequestCount = 1;
inline constexpr std::int32_t kReasonTermChar = 2;
inline constexpr std::int32_t kReasonEnd = 4;

// Parameters of the procedures; Decode is false for arguments that do not parse (GARBAGE_ARGS).
struct CreateLinkParms {
  std::int32_t clientId = 0;
  std::int32_t lockDevice = 0;
  std::uint32_t lockTimeout = 0;
  std::string device;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.I32(clientId) && r.I32(lockDevice) && r.U32(lockTimeout) && r.Opaque(device, 256);
  }
};

struct DeviceWriteParms {
  std::int32_t lid = 0;
  std::uint32_t ioTimeout = 0;
  std::uint32_t lockTimeout = 0;
  std::int32_t flags = 0;
  std::string data;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.I32(lid) && r.U32(ioTimeout) && r.U32(lockTimeout) && r.I32(flags) &&
           r.Opaque(data, rpc::kMaxRecord);
  }
};

struct DeviceReadParms {
  std::int32_t lid = 0;
  std::uint32_t requestSize = 0;
  std::uint32_t ioTimeout = 0;
  std::uint32_t lockTimeout = 0;
  std::int32_t flags = 0;
  std::int32_t termChar = 0;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.I32(lid) && r.U32(requestSize) && r.U32(ioTimeout) && r.U32(lockTimeout) &&
           r.I32(flags) && r.I32(termChar);
  }
};

// device_readstb, device_trigger, device_clear, device_remote, device_local.
struct DeviceGenericParms {
  std::int32_t lid = 0;
  std::int32_t flags = 0;
  std::uint32_t lockTimeout = 0;
  std::uint32_t ioTimeout = 0;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.I32(lid) && r.I32(flags) && r.U32(lockTimeout) && r.U32(ioTimeout);
  }
};

struct DeviceLockParms {
  std::int32_t lid = 0;
  std::int32_t flags = 0;
  std::uint32_t lockTimeout = 0;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.I32(lid) && r.I32(flags) && r.U32(lockTimeout);
  }
};

struct DeviceEnableSrqParms {
  std::int32_t lid = 0;
  std::int32_t enable = 0;
  std::string handle;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.I32(lid) && r.I32(enable) && r.Opaque(handle, kMaxSrqHandle);
  }
};

// create_intr_chan: where the controller's DEVICE_INTR server listens. The port is declared
// u_short but travels as a whole XDR word.
struct DeviceRemoteFunc {
  std::uint32_t hostAddr = 0;  // IPv4 address as a number: 127.0.0.1 is 0x7F000001
  std::uint32_t hostPort = 0;
  std::uint32_t progNum = 0;
  std::uint32_t progVers = 0;
  std::int32_t progFamily = 0;
  [[nodiscard]] bool Decode(XdrReader& r) {
    return r.U32(hostAddr) && r.U32(hostPort) && r.U32(progNum) && r.U32(progVers) &&
           r.I32(progFamily);
  }
};

// device_intr_srq's argument, Device_SrqParms: the handle the link enabled SRQ with.
inline std::string EncodeSrqParms(std::string_view handle) {
  XdrWriter w;
  w.Opaque(handle);
  return w.Data();
}

// device_abort, device_unlock and destroy_link take the link alone.
struct DeviceLinkParm {
  std::int32_t lid = 0;
  [[nodiscard]] bool Decode(XdrReader& r) { return r.I32(lid); }
};
}  // namespace vxi11

}  // namespace halvx::sim
