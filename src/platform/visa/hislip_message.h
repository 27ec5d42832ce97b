// HiSLIP wire facts of the client: the 16-byte message header, message types, control bits,
// error codes, message-id constants, and the header's encoding and decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace halvx::visa::hislip {

inline constexpr std::uint16_t kDefaultPort = 4880;
inline constexpr std::size_t kHeaderSize = 16;

// Versions as the wire carries them: major << 8 | minor.
inline constexpr std::uint16_t kVersion10 = 0x0100;
inline constexpr std::uint16_t kVersion20 = 0x0200;
// Our vendor id (two ASCII characters).
inline constexpr std::uint16_t kClientVendorId = ('H' << 8) | 'V';

// The client's message-id counter starts here after initialization and device clear and steps
// by 2; "the last message sent" before any was sent is the value before it.
inline constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00u;
inline constexpr std::uint32_t kNoMessageSent = kFirstMessageId - 2;  // 0xFFFFFEFE
// A server's Data parameter when it cannot tell which message the reply belongs to.
inline constexpr std::uint32_t kUnknownMessageId = 0xFFFFFFFFu;

enum class Type : std::uint8_t {
  kInitialize = 0,
  kInitializeResponse = 1,
  kFatalError = 2,
  kError = 3,
  kAsyncLock = 4,
  kAsyncLockResponse = 5,
  kData = 6,
  kDataEnd = 7,
  kDeviceClearComplete = 8,
  kDeviceClearAcknowledge = 9,
  kAsyncRemoteLocalControl = 10,
  kAsyncRemoteLocalResponse = 11,
  kTrigger = 12,
  kInterrupted = 13,
  kAsyncInterrupted = 14,
  kAsyncMaximumMessageSize = 15,
  kAsyncMaximumMessageSizeResponse = 16,
  kAsyncInitialize = 17,
  kAsyncInitializeResponse = 18,
  kAsyncDeviceClear = 19,
  kAsyncServiceRequest = 20,
  kAsyncStatusQuery = 21,
  kAsyncStatusResponse = 22,
  kAsyncDeviceClearAcknowledge = 23,
  kAsyncLockInfo = 24,
  kAsyncLockInfoResponse = 25,
  kGetDescriptors = 26,
  kGetDescriptorsResponse = 27,
  kStartTls = 28,
  kAsyncStartTls = 29,
  kAsyncStartTlsResponse = 30,
  kEndTls = 31,
  kAsyncEndTls = 32,
  kAsyncEndTlsResponse = 33,
  kGetSaslMechanismList = 34,
  kGetSaslMechanismListResponse = 35,
  kAuthenticationStart = 36,
  kAuthenticationExchange = 37,
  kAuthenticationResult = 38,
};

// The name of a type for messages and logs ("vendor-specific", "reserved" for the others).
std::string_view TypeName(std::uint8_t type);

// Control bits.
inline constexpr std::uint8_t kRmtDelivered = 0x01;         // Data, DataEnd, Trigger, AsyncStatusQuery ...
inline constexpr std::uint8_t kPreferOverlapped = 0x01;     // InitializeResponse
inline constexpr std::uint8_t kEncryptionMandatory = 0x02;  // InitializeResponse (2.0)
inline constexpr std::uint8_t kInitialEncryption = 0x04;    // InitializeResponse (2.0)
inline constexpr std::uint8_t kSecureCapable = 0x01;        // AsyncInitializeResponse (2.0)
inline constexpr std::uint8_t kFeatureOverlapped = 0x01;    // device-clear feature bitmap
inline constexpr std::uint8_t kLockRequest = 1, kLockRelease = 0;
// AsyncLockResponse codes.
inline constexpr std::uint8_t kLockFailed = 0, kLockSuccess = 1, kLockSharedReleased = 2, kLockError = 3;
// AsyncStartTLSResponse / AsyncEndTLSResponse codes.
inline constexpr std::uint8_t kTlsBusy = 0, kTlsSuccess = 1, kTlsError = 3;

enum class Fatal : std::uint8_t {
  kUnidentified = 0,
  kPoorlyFormedHeader = 1,
  kChannelsNotEstablished = 2,
  kInvalidInitialization = 3,
  kTooManyClients = 4,
  kSecureConnectionFailed = 5,
};
enum class NonFatal : std::uint8_t {
  kUnidentified = 0,
  kUnrecognizedType = 1,
  kUnrecognizedControlCode = 2,
  kUnrecognizedVendorMessage = 3,
  kMessageTooLarge = 4,
  kAuthenticationFailed = 5,
};
// The sentence for a FatalError or Error code.
std::string_view FatalText(std::uint8_t code);
std::string_view ErrorText(std::uint8_t code);

struct Header {
  std::uint8_t type = 0;
  std::uint8_t control = 0;
  std::uint32_t parameter = 0;
  std::uint64_t length = 0;
};

void EncodeHeader(const Header& h, std::span<std::uint8_t, kHeaderSize> out);
// False when the bytes do not start with the prologue "HS".
[[nodiscard]] bool DecodeHeader(std::span<const std::uint8_t, kHeaderSize> in, Header* out);

inline Header MakeHeader(Type type, std::uint8_t control, std::uint32_t parameter, std::uint64_t length = 0) {
  return Header{static_cast<std::uint8_t>(type), control, parameter, length};
}
inline bool Is(const Header& h, Type type) { return h.type == static_cast<std::uint8_t>(type); }

// Big-endian integers in payloads (AsyncMaximumMessageSize, AsyncStartTLS).
void EncodeU64(std::uint64_t value, std::span<std::uint8_t, 8> out);
std::uint64_t DecodeU64(std::span<const std::uint8_t, 8> in);
void EncodeU32(std::uint32_t value, std::span<std::uint8_t, 4> out);

}  // namespace halvx::visa::hislip
