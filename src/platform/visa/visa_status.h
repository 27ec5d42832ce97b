// Status codes of the VISA layer and the per-thread error information that describes a failure.
#pragma once

#include <span>
#include <string_view>

#include "halvx/com/guid.h"
#include "halvx/com/hresult.h"

// Errors keep VISA's numbers (0xBFFFxxxx is negative as an HRESULT, so FAILED() holds). The
// C-level success codes 0x3FFFxxxx are kept for reference and for the translation below; the
// COM-level interfaces return the 0x0004xxxx forms, which are successes with a distinct meaning.
inline constexpr HRESULT VI_SUCCESS = 0;
inline constexpr HRESULT VI_SUCCESS_EVENT_EN = MakeHResult(0x3FFF0002u);
inline constexpr HRESULT VI_SUCCESS_EVENT_DIS = MakeHResult(0x3FFF0003u);
inline constexpr HRESULT VI_SUCCESS_QUEUE_EMPTY = MakeHResult(0x3FFF0004u);
inline constexpr HRESULT VI_SUCCESS_TERM_CHAR = MakeHResult(0x3FFF0005u);
inline constexpr HRESULT VI_SUCCESS_MAX_CNT = MakeHResult(0x3FFF0006u);
inline constexpr HRESULT VI_WARN_NSUP_ATTR_STATE = MakeHResult(0x3FFF0084u);

// COM side: a read ended by the termination character, and a read that filled the count while
// the message continues. END itself is S_OK.
inline constexpr HRESULT VISACOM_S_TERM_CHAR = MakeHResult(0x00040005u);
inline constexpr HRESULT VISACOM_S_MAX_CNT = MakeHResult(0x00040006u);
// COM side of the event manager's successes: already enabled, already disabled, nothing to discard.
inline constexpr HRESULT VISACOM_S_EVENT_EN = MakeHResult(0x00040002u);
inline constexpr HRESULT VISACOM_S_EVENT_DIS = MakeHResult(0x00040003u);
inline constexpr HRESULT VISACOM_S_QUEUE_EMPTY = MakeHResult(0x00040004u);

inline constexpr HRESULT VI_ERROR_SYSTEM_ERROR = MakeHResult(0xBFFF0000u);
inline constexpr HRESULT VI_ERROR_INV_OBJECT = MakeHResult(0xBFFF000Eu);
inline constexpr HRESULT VI_ERROR_RSRC_LOCKED = MakeHResult(0xBFFF000Fu);
inline constexpr HRESULT VI_ERROR_RSRC_NFOUND = MakeHResult(0xBFFF0011u);
inline constexpr HRESULT VI_ERROR_INV_RSRC_NAME = MakeHResult(0xBFFF0012u);
inline constexpr HRESULT VI_ERROR_INV_ACC_MODE = MakeHResult(0xBFFF0013u);
inline constexpr HRESULT VI_ERROR_TMO = MakeHResult(0xBFFF0015u);
inline constexpr HRESULT VI_ERROR_ATTR_READONLY = MakeHResult(0xBFFF001Fu);
inline constexpr HRESULT VI_ERROR_NSUP_ATTR = MakeHResult(0xBFFF001Du);
inline constexpr HRESULT VI_ERROR_NSUP_ATTR_STATE = MakeHResult(0xBFFF001Eu);
inline constexpr HRESULT VI_ERROR_INV_EVENT = MakeHResult(0xBFFF0026u);
inline constexpr HRESULT VI_ERROR_INV_MECH = MakeHResult(0xBFFF0027u);
inline constexpr HRESULT VI_ERROR_HNDLR_NINSTALLED = MakeHResult(0xBFFF0028u);
inline constexpr HRESULT VI_ERROR_INV_HNDLR_REF = MakeHResult(0xBFFF0029u);
inline constexpr HRESULT VI_ERROR_QUEUE_OVERFLOW = MakeHResult(0xBFFF002Du);
inline constexpr HRESULT VI_ERROR_NENABLED = MakeHResult(0xBFFF002Fu);
inline constexpr HRESULT VI_ERROR_ABORT = MakeHResult(0xBFFF0030u);
inline constexpr HRESULT VI_ERROR_INP_PROT_VIOL = MakeHResult(0xBFFF0037u);
inline constexpr HRESULT VI_ERROR_INV_SETUP = MakeHResult(0xBFFF003Au);
inline constexpr HRESULT VI_ERROR_ALLOC = MakeHResult(0xBFFF003Cu);
inline constexpr HRESULT VI_ERROR_IO = MakeHResult(0xBFFF003Eu);
inline constexpr HRESULT VI_ERROR_NSUP_OPER = MakeHResult(0xBFFF0067u);
inline constexpr HRESULT VI_ERROR_ASRL_PARITY = MakeHResult(0xBFFF006Au);
inline constexpr HRESULT VI_ERROR_ASRL_FRAMING = MakeHResult(0xBFFF006Bu);
inline constexpr HRESULT VI_ERROR_ASRL_OVERRUN = MakeHResult(0xBFFF006Cu);
inline constexpr HRESULT VI_ERROR_RSRC_BUSY = MakeHResult(0xBFFF0072u);
inline constexpr HRESULT VI_ERROR_INV_PARAMETER = MakeHResult(0xBFFF0078u);
inline constexpr HRESULT VI_ERROR_INV_LENGTH = MakeHResult(0xBFFF0083u);
inline constexpr HRESULT VI_ERROR_SESN_NLOCKED = MakeHResult(0xBFFF009Cu);
inline constexpr HRESULT VI_ERROR_LIBRARY_NFOUND = MakeHResult(0xBFFF009Eu);
inline constexpr HRESULT VI_ERROR_CONN_LOST = MakeHResult(0xBFFF00A6u);
inline constexpr HRESULT VI_ERROR_NPERMISSION = MakeHResult(0xBFFF00A8u);
inline constexpr HRESULT VI_ERROR_INV_PROT = MakeHResult(0xBFFF0079u);
inline constexpr HRESULT VI_ERROR_SERVER_CERT = MakeHResult(0xBFFF00B0u);
inline constexpr HRESULT VI_ERROR_SERVER_CERT_UNTRUSTED = MakeHResult(0xBFFF00B1u);
inline constexpr HRESULT VI_ERROR_SERVER_CERT_EXPIRED = MakeHResult(0xBFFF00B2u);
inline constexpr HRESULT VI_ERROR_SERVER_CERT_INV_SUBJECT = MakeHResult(0xBFFF00B4u);

namespace halvx::visa {

struct StatusInfo {
  HRESULT code;
  std::string_view name;
  std::string_view description;
};

// The row of code, or null for a code this layer does not produce.
const StatusInfo* FindStatus(HRESULT code);
// Every status of the layer (the table the tests walk).
std::span<const StatusInfo> AllStatuses();

// Publishes error information for a failure (source "Halvx.VISA", the interface that failed,
// description "<status description>: <detail>") and returns code, so a failure is one line.
[[nodiscard]] HRESULT Fail(HRESULT code, REFIID iid, std::string_view detail);

}  // namespace halvx::visa
