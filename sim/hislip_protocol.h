// HiSLIP wire facts the emulator's server uses: the 16-byte message header, the message types,
// error codes, feature bits, versions and the message-id constants, and the header's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvx::sim::hislip {

inline constexpr std::uint16_t kDefaultPort = 4880;
inline constexpr std::size_t kHeaderSize = 16;

// Protocol versions as the wire carries them: major << 8 | minor.
inline constexpr std::uint16_t kVersion10 = 0x0100;
inline constexpr std::uint16_t kVersion20 = 0x0200;
inline constexpr std::uint16_t kServerVersion = kVersion20;
// The server's vendor id (two ASCII characters).
inline constexpr std::uint16_t kVendorId = ('H' << 8) | 'X';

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
inline constexpr std::uint8_t kLastDefinedType = 38;
inline constexpr std::uint8_t kFirstVendorType = 128;

// FatalError control codes: the sender closes both channels after it.
enum class Fatal : std::uint8_t {
  kUnidentified = 0,
  kPoorlyFormedHeader = 1,
  kChannelsNotEstablished = 2,
  kInvalidInitialization = 3,
  kTooManyClients = 4,
  kSecureConnectionFailed = 5,
  kInjected = 128,  // device-defined: the fault injector's
};

// Error control codes: the offending message is discarded and the connection carries on.
enum class NonFatal : std::uint8_t {
  kUnidentified = 0,
  kUnrecognizedType = 1,
  kUnrecognizedControlCode = 2,
  kUnrecognizedVendorType = 3,
  kMessageTooLarge = 4,
  kAuthenticationFailed = 5,
};

// InitializeResponse control bits (the last two only from protocol 2.0 on).
inline constexpr std::uint8_t kPreferOverlapped = 0x01;
inline constexpr std::uint8_t kEncryptionMandatory = 0x02;
inline constexpr std::uint8_t kInitialEncryption = 0x04;
// Device-clear feature bitmap: the same three bits.
inline constexpr std::uint8_t kFeatureOverlapped = 0x01;
inline constexpr std::uint8_t kFeatureEncryption = 0x02;
inline constexpr std::uint8_t kFeatureInitialEncryption = 0x04;
// AsyncInitializeResponse control bit (2.0): the server offers the secure connection.
inline constexpr std::uint8_t kSecureCapable = 0x01;
// Data, DataEnd, Trigger, AsyncStatusQuery, AsyncStartTLS, AsyncEndTLS: bit 0 of the control
// code says the client delivered a whole response to its application.
inline constexpr std::uint8_t kRmtDelivered = 0x01;

// Message ids: the client's first, "the one before the first" (after init and clear), and "not
// known" on a server's Data.
inline constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00u;
inline constexpr std::uint32_t kBeforeFirstMessageId = 0xFFFFFEFEu;
inline constexpr std::uint32_t kUnknownMessageId = 0xFFFFFFFFu;

// AsyncLock: control 1 requests, 0 releases. AsyncLockResponse codes.
inline constexpr std::uint8_t kLockRequest = 1;
inline constexpr std::uint8_t kLockFailure = 0;
inline constexpr std::uint8_t kLockSuccess = 1;
inline constexpr std::uint8_t kLockSuccessShared = 2;
inline constexpr std::uint8_t kLockError = 3;

// AsyncStartTLSResponse / AsyncEndTLSResponse codes.
inline constexpr std::uint8_t kTlsBusy = 0;
inline constexpr std::uint8_t kTlsSuccess = 1;
inline constexpr std::uint8_t kTlsError = 3;

// AsyncRemoteLocalControl requests 0..6.
inline constexpr std::uint8_t kLastRemoteLocalRequest = 6;

// Descriptor types of GetDescriptorsResponse.
inline constexpr std::uint8_t kDescriptorTlsVersions = 0;

struct Header {
  std::uint8_t type = 0;
  std::uint8_t control = 0;
  std::uint32_t parameter = 0;
  std::uint64_t length = 0;
};

// Writes the 16 bytes of `h` to `out`.
void EncodeHeader(const Header& h, char* out);
// Reads a header from 16 bytes; false when the prologue is not "HS".
[[nodiscard]] bool DecodeHeader(const char* in, Header& h);

// The message's name for logs ("DataEnd", "type 77").
std::string_view TypeName(std::uint8_t type);

// Signed distance from `from` to `to` in the message-id sequence (wraps at 2^32): > 0 when `to`
// comes later.
inline std::int32_t IdDistance(std::uint32_t from, std::uint32_t to) {
  return static_cast<std::int32_t>(to - from);
}

}  // namespace halvx::sim::hislip
