// The VISA layer's failing statuses the tool names, and their kinds; the library passes them
// through unchanged when a transport fails.
#include "status_kinds.h"

#include "platform/visa/visa_status.h"

namespace halvx::cli {
namespace {

using K = FailureKind;

// A short alias for the row macro, undefined right after the table so the name does not reach
// later code in this file.
#define HX_ROW HALVX_CLI_STATUS_ROW

// Each row pairs one VISA status with a failure kind and a short text for the user; every status
// appears once, but many rows share a text, so the text alone does not tell which status failed.
// Missing resources, lost links, I/O errors and the security and certificate statuses count as
// connection failures, the time-out has a kind of its own, a bad resource name is an unknown
// resource, and the three unsupported-operation or attribute statuses share kNotSupported;
// everything else is a driver failure.
constexpr StatusKind kRows[] = {
    HX_ROW(VI_ERROR_IO, K::kConnection, "I/O error"),
    HX_ROW(VI_ERROR_CONN_LOST, K::kConnection, "connection lost"),
    HX_ROW(VI_ERROR_RSRC_NFOUND, K::kConnection, "resource not found"),
    HX_ROW(VI_ERROR_TMO, K::kTimeout, "time-out"),
    HX_ROW(VI_ERROR_INV_RSRC_NAME, K::kUnknownResource, "unknown resource"),
    HX_ROW(VI_ERROR_NSUP_OPER, K::kNotSupported, "not supported"),
    HX_ROW(VI_ERROR_NSUP_ATTR, K::kNotSupported, "not supported"),
    HX_ROW(VI_ERROR_NSUP_ATTR_STATE, K::kNotSupported, "not supported"),
    HX_ROW(VI_ERROR_SYSTEM_ERROR, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_INV_OBJECT, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_RSRC_LOCKED, K::kDriver, "resource locked"),
    HX_ROW(VI_ERROR_INV_ACC_MODE, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_ATTR_READONLY, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_INV_EVENT, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_INV_MECH, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_HNDLR_NINSTALLED, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_INV_HNDLR_REF, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_QUEUE_OVERFLOW, K::kDriver, "service requests lost"),
    HX_ROW(VI_ERROR_NENABLED, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_ABORT, K::kDriver, "aborted"),
    HX_ROW(VI_ERROR_INP_PROT_VIOL, K::kDriver, "protocol violation"),
    HX_ROW(VI_ERROR_INV_SETUP, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_ALLOC, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_ASRL_PARITY, K::kDriver, "serial error"),
    HX_ROW(VI_ERROR_ASRL_FRAMING, K::kDriver, "serial error"),
    HX_ROW(VI_ERROR_ASRL_OVERRUN, K::kDriver, "serial error"),
    HX_ROW(VI_ERROR_RSRC_BUSY, K::kDriver, "resource busy"),
    HX_ROW(VI_ERROR_INV_PARAMETER, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_INV_LENGTH, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_SESN_NLOCKED, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_LIBRARY_NFOUND, K::kDriver, "VISA error"),
    HX_ROW(VI_ERROR_NPERMISSION, K::kDriver, "permission denied"),
    HX_ROW(VI_ERROR_INV_PROT, K::kConnection, "security setting not supported"),
    HX_ROW(VI_ERROR_SERVER_CERT, K::kConnection, "instrument certificate refused"),
    HX_ROW(VI_ERROR_SERVER_CERT_UNTRUSTED, K::kConnection, "instrument certificate not trusted"),
    HX_ROW(VI_ERROR_SERVER_CERT_EXPIRED, K::kConnection, "instrument certificate expired"),
    HX_ROW(VI_ERROR_SERVER_CERT_INV_SUBJECT, K::kConnection, "instrument certificate names another host"),
};

#undef HX_ROW

}  // namespace

// The span views the static array, so it stays valid for the whole run and callers never own or
// free the rows.
std::span<const StatusKind> VisaStatusKinds() { return kRows; }

}  // namespace halvx::cli
