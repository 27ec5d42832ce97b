// The VXI-11 protocol as the emulator speaks it: program numbers, procedure numbers, error
// codes, flags and reasons, and the XDR decoding of each procedure's parameters.
#pragma once

#include <cstdint>
#include <string>

#include "sim/rpc.h"

namespace halvx::sim {

namespace vxi11 {
inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAsyncProgram = 0x0607B0;
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kMaxRecvSize = 65536;
// Longest a device_read or a lock wait may block, whatever time-out the client asks for.
inline constexpr std::uint32_t kMaxWaitMs = 120000;

enum class Procedure : std::uint32_t {
  kNull = 0,            // either program
  kDeviceAbort = 1,     // abort program
  kCreateLink = 10,     // the rest: core program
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
  kOperationNotSupported = 8,
  kOutOfResources = 9,
  kLocked = 11,
  kNoLockHeld = 12,
  kIoTimeout = 15,
};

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
    return r.I32(lid) && r.I32(enable) && r.Opaque(handle, 40);
  }
};

// device_abort, device_unlock and destroy_link take the link alone.
struct DeviceLinkParm {
  std::int32_t lid = 0;
  [[nodiscard]] bool Decode(XdrReader& r) { return r.I32(lid); }
};
}  // namespace vxi11

}  // namespace halvx::sim
