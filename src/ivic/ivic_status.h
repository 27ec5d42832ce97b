// The IVI-C statuses: COM results -> IVI-C status (ResultStatusMap) and status -> fixed text
// (IviCMessageTable).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "halvx.h"
#include "halvx/com/hresult.h"

namespace halvx::ivic {

inline constexpr ViStatus kStatusFailure = static_cast<ViStatus>(0x80000000u);

// One row of ResultStatusMap: the COM results first..last become status..status + (last - first).
// The IVI-C facility replaces the COM one (0xBFFA for errors, 0x3FFA for warnings); the driver's
// own 0x8004 7xxx codes keep only their low 12 bits, the others their low 16.
struct ResultStatusRange {
  HRESULT first;
  HRESULT last;
  ViStatus status;
};
std::span<const ResultStatusRange> ResultStatusMap();

// 0 for 0; the mapped status for a listed result; a status of the VISA layer (0xBFFFxxxx, the
// I/O failures the driver passes through: time-out, connection lost, I/O error ...) unchanged;
// kStatusFailure for every other result.
[[nodiscard]] ViStatus MapComResult(HRESULT hr);

struct IviCMessage {
  ViStatus code;
  std::string_view text;
};
std::span<const IviCMessage> IviCMessageTable();

// The table's text for code (placeholders unfilled); for a status of the VISA layer that layer's
// description; empty when the code has none.
std::string_view IviCMessageText(ViStatus code);

// The table's text for code with "%1", "%2" ... replaced by inserts, in order.
std::string FormatIviCMessage(ViStatus code, std::initializer_list<std::string_view> inserts);

}  // namespace halvx::ivic
