// The HiSLIP header codec and the tables of type names and error texts.
#include "platform/visa/hislip_message.h"

namespace halvx::visa::hislip {
namespace {

constexpr std::string_view kTypeNames[] = {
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

constexpr std::string_view kFatalTexts[] = {
    "unidentified error",
    "poorly formed message header",
    "attempt to use the connection without both channels established",
    "invalid initialization sequence",
    "server refused the connection: maximum number of clients exceeded",
    "secure connection failed",
};

constexpr std::string_view kErrorTexts[] = {
    "unidentified error",        "unrecognized message type",
    "unrecognized control code", "unrecognized vendor-defined message",
    "message too large",         "authentication failed",
};

}  // namespace

std::string_view TypeName(std::uint8_t type) {
  // The raw type byte indexes the table. Values past its end split at 128: 200 gives
  // "vendor-specific" and 50 gives "reserved".
  if (type < std::size(kTypeNames)) return kTypeNames[type];
  return type >= 128 ? "vendor-specific" : "reserved";
}

std::string_view FatalText(std::uint8_t code) {
  // Codes split the same way: past the table, 128 and above are device-defined and lower ones are
  // reserved.
  if (code < std::size(kFatalTexts)) return kFatalTexts[code];
  return code >= 128 ? "device-defined fatal error" : "reserved fatal error";
}

std::string_view ErrorText(std::uint8_t code) {
  // Codes split at 128 here too, so any byte maps to some text.
  if (code < std::size(kErrorTexts)) return kErrorTexts[code];
  return code >= 128 ? "device-defined error" : "reserved error";
}

void EncodeU64(std::uint64_t value, std::span<std::uint8_t, 8> out) {
  // The value is written big-endian, from out[7] backward, shifting eight bits each step; 0x0102
  // ends as six zero bytes, then 01 02.
  for (int i = 7; i >= 0; --i, value >>= 8) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

std::uint64_t DecodeU64(std::span<const std::uint8_t, 8> in) {
  std::uint64_t v = 0;
  // Each step shifts the value left and adds the next byte, so the most significant byte comes
  // first, the inverse of EncodeU64.
  for (std::uint8_t b : in) v = (v << 8) | b;
  return v;
}

void EncodeU32(std::uint32_t value, std::span<std::uint8_t, 4> out) {
  for (int i = 3; i >= 0; --i, value >>= 8) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
}

// The layout is 'H', 'S', type, control, the parameter big-endian in bytes 4 to 7, then the
// payload length in bytes 8 to 15.
void EncodeHeader(const Header& h, std::span<std::uint8_t, kHeaderSize> out) {
  out[0] = 'H';
  out[1] = 'S';
  out[2] = h.type;
  out[3] = h.control;
  EncodeU32(h.parameter, out.subspan<4, 4>());
  EncodeU64(h.length, out.subspan<8, 8>());
}

bool DecodeHeader(std::span<const std::uint8_t, kHeaderSize> in, Header* out) {
  // Only the prologue is checked, so any type or control byte is accepted. Unknown types reach
  // callers, and TypeName still names them. On false, *out is left untouched.
  if (in[0] != 'H' || in[1] != 'S') return false;
  out->type = in[2];
  out->control = in[3];
  out->parameter = (std::uint32_t{in[4]} << 24) | (std::uint32_t{in[5]} << 16) | (std::uint32_t{in[6]} << 8) | in[7];
  out->length = DecodeU64(in.subspan<8, 8>());
  return true;
}

}  // namespace halvx::visa::hislip
