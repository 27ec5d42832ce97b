// HiSLIP header encoding and the message names of the emulator's logs.
#include "sim/hislip_protocol.h"

#include <array>

namespace halvx::sim::hislip {

// Big-endian layout: bytes 0-1 are the prologue, 2 the type, 3 the control, 4-7 the parameter and
// 8-15 the length.
void EncodeHeader(const Header& h, char* out) {
  out[0] = 'H';
  out[1] = 'S';
  out[2] = static_cast<char>(h.type);
  out[3] = static_cast<char>(h.control);
  // Shifts of 24, 16, 8 and 0 put the most significant byte first, so parameter 0x01020304 is
  // written as 01 02 03 04.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(h.parameter >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<char>(h.length >> (56 - 8 * i));
}

// `in` must hold 16 bytes. Only the prologue is checked, so any type, control and length decode.
bool DecodeHeader(const char* in, Header& h) {
  if (in[0] != 'H' || in[1] != 'S') return false;
  // Going through uint8_t keeps bytes above 127 from being sign-extended into the shifted values
  // when char is signed.
  auto byte = [in](int i) { return static_cast<std::uint8_t>(in[i]); };
  h.type = byte(2);
  h.control = byte(3);
  h.parameter = 0;
  for (int i = 4; i < 8; ++i) h.parameter = (h.parameter << 8) | byte(i);
  h.length = 0;
  for (int i = 8; i < 16; ++i) h.length = (h.length << 8) | byte(i);
  return true;
}

std::string_view TypeName(std::uint8_t type) {
  // Indexed by type value, so the order must match the Type enum from 0 to 38.
  static constexpr std::array<std::string_view, kLastDefinedType + 1> kNames = {
      "Initialize",
      "InitializeResponse",
      "FatalError",
      "Error",
      "AsyncLock",
      "AsyncLockResponse",
      "Data",
      "DataEnd",
      "DeviceClearComplete",
      "DeviceClearAcknowledge",
      "AsyncRemoteLocalControl",
      "AsyncRemoteLocalResponse",
      "Trigger",
      "Interrupted",
      "AsyncInterrupted",
      "AsyncMaximumMessageSize",
      "AsyncMaximumMessageSizeResponse",
      "AsyncInitialize",
      "AsyncInitializeResponse",
      "AsyncDeviceClear",
      "AsyncServiceRequest",
      "AsyncStatusQuery",
      "AsyncStatusResponse",
      "AsyncDeviceClearAcknowledge",
      "AsyncLockInfo",
      "AsyncLockInfoResponse",
      "GetDescriptors",
      "GetDescriptorsResponse",
      "StartTLS",
      "AsyncStartTLS",
      "AsyncStartTLSResponse",
      "EndTLS",
      "AsyncEndTLS",
      "AsyncEndTLSResponse",
      "GetSaslMechanismList",
      "GetSaslMechanismListResponse",
      "AuthenticationStart",
      "AuthenticationExchange",
      "AuthenticationResult",
  };
  if (type <= kLastDefinedType) return kNames[type];
  // Types 39 to 127 are reserved, and 128 and up are vendor-specific.
  return type >= kFirstVendorType ? "vendor-specific" : "reserved";
}

}  // namespace halvx::sim::hislip
