// The driver's statuses the tool names, their kinds, and the look-up over both tables.
#include "status_kinds.h"

#include "halvx.h"
#include "halvx/extensions.h"

namespace halvx::cli {
namespace {

using K = FailureKind;

// A short alias for the header's row macro; it is undefined right after the table so that it does
// not reach later code.
#define HX_ROW HALVX_CLI_STATUS_ROW

// Several codes share a label and a kind. A row's kind chooses its failure category, while its
// label starts the failure line. Because FindStatusKind returns the first match, each code needs
// only one row here.
constexpr StatusKind kRows[] = {
    HX_ROW(HALVX_ERROR_IO_GENERAL, K::kConnection, "I/O error"),
    HX_ROW(HALVX_ERROR_IO_TIMEOUT, K::kTimeout, "time-out"),
    HX_ROW(HALVX_ERROR_RESOURCE_UNKNOWN, K::kUnknownResource, "unknown resource"),
    HX_ROW(HALVX_ERROR_FUNCTION_NOT_SUPPORTED, K::kNotSupported, "not supported"),
    HX_ROW(HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED, K::kNotSupported, "not supported"),
    HX_ROW(HALVX_ERROR_VALUE_NOT_SUPPORTED, K::kNotSupported, "not supported"),
    HX_ROW(HALVX_ERROR_MODEL_NOT_SUPPORTED, K::kNotSupported, "not supported"),
    HX_ROW(HALVX_ERROR_INSTRUMENT_STATUS, K::kInstrument, "instrument error"),
    // The rest of halvx.h: named, reported as driver errors.
    HX_ROW(HALVX_ERROR_CANNOT_RECOVER, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_CANNOT_OPEN_FILE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_READING_FILE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_WRITING_FILE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_PATHNAME, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_ATTRIBUTE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_ATTR_NOT_WRITABLE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_ATTR_NOT_READABLE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_VALUE, K::kDriver, "invalid value"),
    HX_ROW(HALVX_ERROR_TYPES_DO_NOT_MATCH, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_NOT_INITIALIZED, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_UNKNOWN_CHANNEL_NAME, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_TOO_MANY_OPEN_FILES, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_CHANNEL_NAME_REQUIRED, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_MISSING_OPTION_NAME, K::kDriver, "bad option"),
    HX_ROW(HALVX_ERROR_MISSING_OPTION_VALUE, K::kDriver, "bad option"),
    HX_ROW(HALVX_ERROR_BAD_OPTION_NAME, K::kDriver, "bad option"),
    HX_ROW(HALVX_ERROR_BAD_OPTION_VALUE, K::kDriver, "bad option"),
    HX_ROW(HALVX_ERROR_OUT_OF_MEMORY, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_OPERATION_PENDING, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_NULL_POINTER, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_UNEXPECTED_RESPONSE, K::kDriver, "unexpected response"),
    HX_ROW(HALVX_ERROR_FILE_NOT_FOUND, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_FILE_FORMAT, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_STATUS_NOT_AVAILABLE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_ID_QUERY_FAILED, K::kDriver, "identity check failed"),
    HX_ROW(HALVX_ERROR_RESET_FAILED, K::kDriver, "reset failed"),
    HX_ROW(HALVX_ERROR_ALREADY_INITIALIZED, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_CANNOT_CHANGE_SIMULATION_STATE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_RANGE_IN_SELECTOR, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_UNKNOWN_NAME_IN_SELECTOR, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_BADLY_FORMED_SELECTOR, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_INVALID_SESSION_HANDLE, K::kDriver, "driver error"),
    HX_ROW(HALVX_ERROR_TRIGGER_NOT_SOFTWARE, K::kDriver, "driver error"),
    // extensions.h's own.
    HX_ROW(HALVX_ERROR_SAFETY_ENVELOPE, K::kDriver, "safety envelope"),
    HX_ROW(HALVX_ERROR_ABORTED, K::kDriver, "aborted"),
    HX_ROW(HALVX_ERROR_FAILURE, K::kDriver, "driver error"),
};

#undef HX_ROW

}  // namespace

// The span refers to the static array, so the row pointers that FindStatusKind returns stay valid
// for the whole program.
std::span<const StatusKind> DriverStatusKinds() { return kRows; }

const StatusKind* FindStatusKind(StatusCode code) {
  // This is a linear search, driver rows first and then VISA rows, so a code listed in both tables
  // resolves to its driver row.
  for (const std::span<const StatusKind> rows : {DriverStatusKinds(), VisaStatusKinds()})
    for (const StatusKind& row : rows)
      if (row.code == code) return &row;
  return nullptr;
}

FailureKind KindOf(StatusCode code) {
  const StatusKind* row = FindStatusKind(code);
  // A code without a row counts as kDriver, which matches the "driver error" label that
  // FailureLabel gives it.
  return row ? row->kind : FailureKind::kDriver;
}

std::string_view FailureLabel(StatusCode code, bool opening) {
  const StatusKind* row = FindStatusKind(code);
  if (!row) return "driver error";
  // While opening, any connection-kind row is reported as "connection failed". For example,
  // HALVX_ERROR_IO_GENERAL shows that instead of "I/O error", and it keeps "I/O error" outside of
  // opening.
  if (opening && row->kind == FailureKind::kConnection) return "connection failed";
  return row->label;
}

}  // namespace halvx::cli
