// Hand-written XDR routines of the VXI-11 core channel (interrupt set-up included) and the VXI-11
// error table.
#include "platform/visa/vxi11_protocol.h"

#include "platform/visa/visa_status.h"

namespace halvx::visa::vxi11 {
namespace {

// Thin wrappers so every structure routine below reads as one chain of field calls of the same
// shape.
bool_t I32(XDR* x, std::int32_t* v) { return xdr_int32_t(x, v); }
bool_t U32(XDR* x, std::uint32_t* v) { return xdr_uint32_t(x, v); }

bool_t Bool(XDR* x, bool* v) {
  // xdr_bool works on bool_t, so the C++ bool passes through a local word each way; on encode *v
  // is simply written back unchanged.
  bool_t b = *v ? TRUE : FALSE;
  if (!xdr_bool(x, &b)) return FALSE;
  *v = b != FALSE;
  return TRUE;
}

// u_short and char travel as full 32-bit words.
bool_t U16(XDR* x, std::uint16_t* v) {
  // Encoding widens the 16-bit value to a word; decoding rejects a word above 0xFFFF instead of
  // truncating it, so 70000 fails rather than becoming 4464.
  std::uint32_t w = *v;
  if (!xdr_uint32_t(x, &w) || w > 0xFFFF) return FALSE;
  *v = static_cast<std::uint16_t>(w);
  return TRUE;
}

bool_t U8(XDR* x, std::uint8_t* v) {
  // A char goes on the wire as a signed word; decoding keeps only its low byte.
  std::int32_t w = *v;
  if (!xdr_int32_t(x, &w)) return FALSE;
  *v = static_cast<std::uint8_t>(w);
  return TRUE;
}

// Encoding sends the string's length; decoding reads it first and fails before resizing when it
// exceeds maxLength, so a peer cannot make the string grow past that bound.
bool_t Text(XDR* x, std::string* v, std::uint32_t maxLength) {
  std::uint32_t n = static_cast<std::uint32_t>(v->size());
  if (!xdr_uint32_t(x, &n) || n > maxLength) return FALSE;
  if (x->x_op == XDR_DECODE) v->resize(n);
  // A zero length has no bytes after it, so the opaque call is skipped.
  if (n == 0) return TRUE;
  return xdr_opaque(x, v->data(), n);
}

// Numbers absent from this table (2, 7, 10 and so on) map to kUnknownError.
constexpr ErrorRow kErrors[] = {
    {0, S_OK, "no error"},
    {1, VI_ERROR_INV_PARAMETER, "syntax error"},
    {3, VI_ERROR_RSRC_NFOUND, "device not accessible"},
    {4, VI_ERROR_CONN_LOST, "invalid link identifier"},
    {5, VI_ERROR_INV_PARAMETER, "parameter error"},
    {6, VI_ERROR_NSUP_OPER, "channel not established"},
    {8, VI_ERROR_NSUP_OPER, "operation not supported"},
    {9, VI_ERROR_ALLOC, "out of resources"},
    {11, VI_ERROR_RSRC_LOCKED, "device locked by another link"},
    {12, VI_ERROR_SESN_NLOCKED, "no lock held by this link"},
    {15, VI_ERROR_TMO, "I/O timeout"},
    {17, VI_ERROR_IO, "I/O error"},
    {21, VI_ERROR_INV_RSRC_NAME, "invalid address"},
    {23, VI_ERROR_ABORT, "abort"},
    {29, VI_ERROR_SYSTEM_ERROR, "channel already established"},
};
constexpr ErrorRow kUnknownError = {-1, VI_ERROR_SYSTEM_ERROR, "unknown VXI-11 error"};

}  // namespace

// On decode the sent length must fit capacity before size is set; encode sends size as it stands.
bool_t XdrOpaque(XDR* x, Opaque* v) {
  std::uint32_t n = v->size;
  if (!xdr_uint32_t(x, &n)) return FALSE;
  if (x->x_op == XDR_DECODE) {
    if (n > v->capacity) return FALSE;
    v->size = n;
  }
  if (n == 0) return TRUE;
  return xdr_opaque(x, reinterpret_cast<char*>(v->data), n);
}

// Fields go in wire order; && stops at the first field that fails and returns FALSE for the whole
// structure.
bool_t XdrCreateLinkParms(XDR* x, CreateLinkParms* v) {
  return I32(x, &v->clientId) && Bool(x, &v->lockDevice) && U32(x, &v->lockTimeout) &&
         Text(x, &v->device, kMaxDeviceName);
}
bool_t XdrCreateLinkResp(XDR* x, CreateLinkResp* v) {
  return I32(x, &v->error) && I32(x, &v->lid) && U16(x, &v->abortPort) && U32(x, &v->maxRecvSize);
}
bool_t XdrDeviceWriteParms(XDR* x, DeviceWriteParms* v) {
  return I32(x, &v->lid) && U32(x, &v->ioTimeout) && U32(x, &v->lockTimeout) && I32(x, &v->flags) &&
         XdrOpaque(x, &v->data);
}
bool_t XdrDeviceWriteResp(XDR* x, DeviceWriteResp* v) { return I32(x, &v->error) && U32(x, &v->size); }
bool_t XdrDeviceReadParms(XDR* x, DeviceReadParms* v) {
  return I32(x, &v->lid) && U32(x, &v->requestSize) && U32(x, &v->ioTimeout) && U32(x, &v->lockTimeout) &&
         I32(x, &v->flags) && U8(x, &v->termChar);
}
bool_t XdrDeviceReadResp(XDR* x, DeviceReadResp* v) {
  return I32(x, &v->error) && I32(x, &v->reason) && XdrOpaque(x, &v->data);
}
bool_t XdrDeviceGenericParms(XDR* x, DeviceGenericParms* v) {
  return I32(x, &v->lid) && I32(x, &v->flags) && U32(x, &v->lockTimeout) && U32(x, &v->ioTimeout);
}
bool_t XdrDeviceLockParms(XDR* x, DeviceLockParms* v) {
  return I32(x, &v->lid) && I32(x, &v->flags) && U32(x, &v->lockTimeout);
}
bool_t XdrDeviceReadStbResp(XDR* x, DeviceReadStbResp* v) { return I32(x, &v->error) && U8(x, &v->stb); }
bool_t XdrDeviceError(XDR* x, DeviceError* v) { return I32(x, &v->error); }
bool_t XdrDeviceLink(XDR* x, DeviceLink* v) { return I32(x, &v->lid); }
bool_t XdrDeviceRemoteFunc(XDR* x, DeviceRemoteFunc* v) {
  return U32(x, &v->hostAddr) && U32(x, &v->hostPort) && U32(x, &v->progNum) && U32(x, &v->progVers) &&
         I32(x, &v->progFamily);
}
bool_t XdrDeviceEnableSrqParms(XDR* x, DeviceEnableSrqParms* v) {
  // Only encoding checks the handle against opaque<40>; a decoded handle is bounded by its
  // capacity in XdrOpaque.
  if (x->x_op == XDR_ENCODE && v->handle.size > kMaxSrqHandle) return 0;
  return I32(x, &v->lid) && Bool(x, &v->enable) && XdrOpaque(x, &v->handle);
}
// An empty body puts nothing on the wire and always succeeds.
bool_t XdrVoid(XDR*, Void*) { return 1; }
bool_t XdrPortmapMapping(XDR* x, PortmapMapping* v) {
  return U32(x, &v->program) && U32(x, &v->version) && U32(x, &v->protocol) && U32(x, &v->port);
}
bool_t XdrPortmapPort(XDR* x, PortmapPort* v) { return U32(x, &v->port); }

// Exposes the known rows only; the unknown-error row is not part of the span.
std::span<const ErrorRow> ErrorTable() { return kErrors; }

// Linear search over the short table; the first row whose number matches is returned, so for
// example 15 gives VI_ERROR_TMO.
const ErrorRow& MapError(std::int32_t error) {
  for (const ErrorRow& row : kErrors)
    if (row.error == error) return row;
  return kUnknownError;
}

}  // namespace halvx::visa::vxi11
