// The statuses the tool names in its failure lines: the driver's (halvx.h) and the VISA layer's,
// each with the kind of failure it reports.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace halvx::cli {

enum class FailureKind {
  kConnection,       // opening failed, the connection was lost, the transport's I/O failed
  kTimeout,          // the instrument or the connection did not answer in time
  kUnknownResource,  // a malformed or unsupported resource name, an unknown logical name
  kNotSupported,     // a function, attribute or value the driver or the model does not support
  kInstrument,       // the instrument reported an error
  kDriver,           // any other failure of the driver
};

// Codes are ViStatus values; the header stays free of halvx.h, whose VI_SUCCESS macro would clash
// with the VISA layer's constant in the file that lists the VISA rows.
using StatusCode = std::int32_t;

struct StatusKind {
  StatusCode code;
  std::string_view name;  // the macro's name: HALVX_ERROR_IO_TIMEOUT, VI_ERROR_TMO ...
  FailureKind kind;
  std::string_view label;  // the words that start the failure line: "time-out", "connection lost" ...
};

// A row of either table; the name comes from the macro or constant itself, so table and header
// cannot disagree.
#define HALVX_CLI_STATUS_ROW(code, kind, label) \
  ::halvx::cli::StatusKind { static_cast<::halvx::cli::StatusCode>(code), #code, kind, label }

// The rows: the driver's statuses (status_kinds.cpp) and the VISA layer's (visa_status_kinds.cpp).
std::span<const StatusKind> DriverStatusKinds();
std::span<const StatusKind> VisaStatusKinds();

// The row of a failing status; null for a code the tool does not know.
const StatusKind* FindStatusKind(StatusCode code);
FailureKind KindOf(StatusCode code);
// The label of a failure: the status's own, "connection failed" for any connection failure while
// opening, "driver error" for codes without a row.
std::string_view FailureLabel(StatusCode code, bool opening);

}  // namespace halvx::cli
