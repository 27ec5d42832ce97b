// The status table of the VISA layer and the helper that publishes error information.
#include "platform/visa/visa_status.h"

#include <string>

#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"

namespace halvx::visa {
namespace {

// Each row ties a code to its name and description. The COM-side success codes and the C-level
// forms share names and descriptions but carry distinct codes, so both are found. FindStatus
// returns the first row whose code matches, so row order would matter only if a code were listed
// twice.
constexpr StatusInfo kStatuses[] = {
    {VI_SUCCESS, "VI_SUCCESS", "Operation completed successfully"},
    {VISACOM_S_TERM_CHAR, "VI_SUCCESS_TERM_CHAR", "The read ended at the termination character"},
    {VISACOM_S_MAX_CNT, "VI_SUCCESS_MAX_CNT", "The read filled the requested count; the message continues"},
    {VISACOM_S_EVENT_EN, "VI_SUCCESS_EVENT_EN", "The event was already enabled"},
    {VISACOM_S_EVENT_DIS, "VI_SUCCESS_EVENT_DIS", "The event was already disabled"},
    {VISACOM_S_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY", "There were no events to discard"},
    {VI_SUCCESS_EVENT_EN, "VI_SUCCESS_EVENT_EN", "The event was already enabled"},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS", "The event was already disabled"},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY", "There were no events to discard"},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR", "The read ended at the termination character"},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT", "The read filled the requested count; the message continues"},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE", "The attribute state is not supported"},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "Unknown system error"},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT", "The session is not open"},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED", "The resource is locked by another session"},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND", "The resource is not present or not reachable"},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME", "Invalid resource name"},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE", "Invalid access mode"},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "Timeout expired before the operation completed"},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY", "The attribute is read-only"},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR", "The attribute is not supported by this resource"},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE", "The attribute value is not supported"},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT", "The event type is not supported by this resource"},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH", "Invalid event mechanism"},
    {VI_ERROR_HNDLR_NINSTALLED, "VI_ERROR_HNDLR_NINSTALLED", "No handler is installed for the event type"},
    {VI_ERROR_INV_HNDLR_REF, "VI_ERROR_INV_HNDLR_REF", "No handler was installed with this reference"},
    {VI_ERROR_QUEUE_OVERFLOW, "VI_ERROR_QUEUE_OVERFLOW", "The event queue overflowed; events were lost"},
    {VI_ERROR_NENABLED, "VI_ERROR_NENABLED", "The event is not enabled for this mechanism"},
    {VI_ERROR_ABORT, "VI_ERROR_ABORT", "The operation was aborted"},
    {VI_ERROR_INP_PROT_VIOL, "VI_ERROR_INP_PROT_VIOL", "Protocol violation in the data read"},
    {VI_ERROR_INV_SETUP, "VI_ERROR_INV_SETUP", "Invalid setup or option"},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC", "Out of memory"},
    {VI_ERROR_IO, "VI_ERROR_IO", "I/O error"},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER", "The operation is not supported by this resource"},
    {VI_ERROR_ASRL_PARITY, "VI_ERROR_ASRL_PARITY", "Serial parity error"},
    {VI_ERROR_ASRL_FRAMING, "VI_ERROR_ASRL_FRAMING", "Serial framing error"},
    {VI_ERROR_ASRL_OVERRUN, "VI_ERROR_ASRL_OVERRUN", "Serial overrun error"},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY", "The resource is busy"},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER", "Invalid parameter value"},
    {VI_ERROR_INV_LENGTH, "VI_ERROR_INV_LENGTH", "Invalid length"},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED", "The session holds no lock on the resource"},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND", "A required library was not found"},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST", "The connection to the resource was lost"},
    {VI_ERROR_NPERMISSION, "VI_ERROR_NPERMISSION", "Access to the resource was denied"},
    {VI_ERROR_INV_PROT, "VI_ERROR_INV_PROT", "The protocol or its security setting is not supported"},
    {VI_ERROR_SERVER_CERT, "VI_ERROR_SERVER_CERT", "The instrument's certificate is refused"},
    {VI_ERROR_SERVER_CERT_UNTRUSTED, "VI_ERROR_SERVER_CERT_UNTRUSTED",
     "The instrument's certificate is not issued by a trusted authority"},
    {VI_ERROR_SERVER_CERT_EXPIRED, "VI_ERROR_SERVER_CERT_EXPIRED", "The instrument's certificate has expired"},
    {VI_ERROR_SERVER_CERT_INV_SUBJECT, "VI_ERROR_SERVER_CERT_INV_SUBJECT",
     "The instrument's certificate does not name the host of the resource"},
};

}  // namespace

// A linear scan of the table. A code that no row carries gives null, and callers must handle that,
// as Fail does.
const StatusInfo* FindStatus(HRESULT code) {
  for (const StatusInfo& s : kStatuses)
    if (s.code == code) return &s;
  return nullptr;
}

// The whole table as a read-only span over static storage, so the view stays valid for the life of
// the program.
std::span<const StatusInfo> AllStatuses() { return kStatuses; }

// The description comes from the code's table row, or from a generic text for a code not in the
// table, with the detail appended. For example, Fail(VI_ERROR_TMO, iid, "read") publishes "Timeout
// expired before the operation completed: read" and returns VI_ERROR_TMO.
HRESULT Fail(HRESULT code, REFIID iid, std::string_view detail) {
  ComPtr<ICreateErrorInfo> create;
  // If the error object cannot be created, nothing is published but the code is still returned
  // unchanged, so the caller's result never depends on this step.
  if (FAILED(CreateErrorInfo(create.GetAddressOf()))) return code;
  const StatusInfo* info = FindStatus(code);
  std::string text(info ? info->description : std::string_view("VISA failure"));
  // An empty detail leaves the description on its own, with no trailing colon.
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  create->SetGUID(iid);
  create->SetSource(u"Halvx.VISA");
  // The text is built as UTF-8 and converted here. The converted string is a temporary that lives
  // until the end of this statement, which is long enough for the call.
  create->SetDescription(com::Utf8ToUtf16(text).c_str());
  ComPtr<IErrorInfo> errorInfo;
  // Passing 0 to SetErrorInfo replaces the calling thread's current error object, so a client on
  // this thread can query it after the failing call returns. If the IErrorInfo query fails,
  // nothing is published.
  if (SUCCEEDED(create.As(&errorInfo))) SetErrorInfo(0, errorInfo.Get());
  return code;
}

}  // namespace halvx::visa
