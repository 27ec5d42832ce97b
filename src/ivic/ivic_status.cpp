// ResultStatusMap and IviCMessageTable: constant tables, so they exist before the first call on
// any thread.
#include "ivic/ivic_status.h"

#include <array>

#include "ivic/visa_error_text.h"

namespace halvx::ivic {
namespace {

// H and S reinterpret a 32-bit pattern as the signed HRESULT or ViStatus, so codes with the top
// bit set can be written in hex exactly as they read.
constexpr HRESULT H(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr ViStatus S(std::uint32_t bits) { return static_cast<ViStatus>(bits); }

// Each row maps first..last onto status..status + (last - first).
constexpr std::array kResultStatusMap{
    ResultStatusRange{H(0x80044214u), H(0x80044217u), S(0xBFFA4214u)},
    ResultStatusRange{H(0x80047000u), H(0x80047004u), S(0xBFFA0000u)},
    ResultStatusRange{H(0x8004700Bu), H(0x8004700Bu), S(0xBFFA000Bu)},
    ResultStatusRange{H(0x80047010u), H(0x80047013u), S(0xBFFA0010u)},
    ResultStatusRange{H(0x8004701Du), H(0x8004701Du), S(0xBFFA001Du)},
    ResultStatusRange{H(0x80047020u), H(0x80047020u), S(0xBFFA0020u)},
    ResultStatusRange{H(0x80047023u), H(0x80047023u), S(0xBFFA0023u)},
    ResultStatusRange{H(0x80047044u), H(0x80047044u), S(0xBFFA0044u)},
    ResultStatusRange{H(0x80047049u), H(0x8004704Cu), S(0xBFFA0049u)},
    ResultStatusRange{H(0x80047056u), H(0x80047059u), S(0xBFFA0056u)},
    ResultStatusRange{H(0x8004705Bu), H(0x80047067u), S(0xBFFA005Bu)},
    ResultStatusRange{H(0x80041001u), H(0x80041001u), S(0xBFFA1001u)},
    ResultStatusRange{H(0x00047065u), H(0x00047069u), S(0x3FFA0065u)},
};

// Looked up by a linear scan, first match winning; texts with %1 to %9 take inserts through
// FormatIviCMessage, in the order the numbers give.
constexpr std::array kMessages{
    IviCMessage{0, "Success."},
    IviCMessage{S(0xBFFA4214u), "I/O error."},
    IviCMessage{S(0xBFFA4215u), "I/O timeout error."},
    IviCMessage{S(0xBFFA4216u), "Instrument model does not support this feature."},
    IviCMessage{S(0xBFFA4217u), "The value is outside the session's safety envelope."},
    IviCMessage{S(0xBFFA0000u), "Failure cannot recover."},
    IviCMessage{S(0xBFFA0001u), "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    IviCMessage{S(0xBFFA0002u), "Cannot open file."},
    IviCMessage{S(0xBFFA0003u), "Error reading file."},
    IviCMessage{S(0xBFFA0004u), "Error writing file."},
    IviCMessage{S(0xBFFA000Bu), "The pathname is invalid."},
    IviCMessage{S(0xBFFA000Cu), "Attribute ID '%1' not recognized."},
    IviCMessage{S(0xBFFA000Du), "Attribute '%1' is read-only."},
    IviCMessage{S(0xBFFA000Eu), "Attribute '%1' is write-only."},
    IviCMessage{S(0xBFFA0010u), "Invalid value '%1' for function '%2', parameter '%3'."},
    IviCMessage{S(0xBFFA0011u), "Does not support this class-compliant feature: function '%1'"},
    IviCMessage{S(0xBFFA0012u), "Does not support this class-compliant feature: attribute '%1'."},
    IviCMessage{S(0xBFFA0013u),
                "Does not support this class-compliant feature:  Enumeration value '%1' passed as the value for "
                "parameter '%2' in function '%3'."},
    IviCMessage{S(0xBFFA0015u), "%1Attribute%2 called for attribute '%3' of type '%4'."},
    IviCMessage{S(0xBFFA001Du), "A connection to the instrument has not been established."},
    IviCMessage{S(0xBFFA0020u), "Unknown channel name."},
    IviCMessage{S(0xBFFA0023u), "Too many files are open."},
    IviCMessage{S(0xBFFA0044u), "A channel name is required."},
    IviCMessage{S(0xBFFA0049u), "The option string is missing an option name."},
    IviCMessage{S(0xBFFA004Au), "The option string is missing an option value."},
    IviCMessage{S(0xBFFA004Bu), "The '%1' name in the option string is unknown."},
    IviCMessage{S(0xBFFA004Cu), "The '%1' value in the option string is unknown."},
    IviCMessage{S(0xBFFA0056u), "Could not allocate necessary memory."},
    IviCMessage{S(0xBFFA0057u), "Operation in progress."},
    IviCMessage{S(0xBFFA0058u), "Null pointer passed for function '%1', parameter '%2'."},
    IviCMessage{S(0xBFFA0059u), "Unexpected response from instrument."},
    IviCMessage{S(0xBFFA005Bu), "File not found."},
    IviCMessage{S(0xBFFA005Cu), "Invalid file format."},
    IviCMessage{S(0xBFFA005Du), "The instrument status is not available."},
    IviCMessage{S(0xBFFA005Eu), "Instrument ID query failed."},
    IviCMessage{S(0xBFFA005Fu), "Instrument reset failed."},
    IviCMessage{S(0xBFFA0060u), "Unknown resource."},
    IviCMessage{S(0xBFFA0061u), "The driver is already initialized."},
    IviCMessage{S(0xBFFA0062u), "The simulation state cannot be changed."},
    IviCMessage{S(0xBFFA0063u), "The number of levels in the selector is not valid for the '%1' repeated capability."},
    IviCMessage{S(0xBFFA0064u), "The range '%1' is not valid for the repeated capability '%2'."},
    IviCMessage{S(0xBFFA0065u), "Unknown name in selector."},
    IviCMessage{S(0xBFFA0066u), "The repeated capability selector is badly-formed."},
    IviCMessage{S(0xBFFA0067u), "Unknown physical repeated capability selector."},
    IviCMessage{S(0xBFFA1190u), "Invalid session handle."},
    IviCMessage{S(0xBFFA1001u), "The trigger source is not set to software trigger."},
    IviCMessage{S(0x3FFA0065u), "ID Query is not supported by this instrument."},
    IviCMessage{S(0x3FFA0066u), "Reset is not supported by this instrument."},
    IviCMessage{S(0x3FFA0067u), "Self test is not supported by this instrument."},
    IviCMessage{S(0x3FFA0068u), "Error query is not supported by this instrument."},
    IviCMessage{S(0x3FFA0069u), "Firmware revision query is not supported by this instrument."},
};

}  // namespace

// A view over the constant array; being constexpr, it is valid from before the first call on any
// thread until the program ends.
std::span<const ResultStatusRange> ResultStatusMap() { return kResultStatusMap; }

ViStatus MapComResult(HRESULT hr) {
  // Only S_OK short-cuts here; any other result, including non-negative ones such as those in the
  // last row, goes through the rows.
  if (hr == S_OK) return VI_SUCCESS;
  for (const ResultStatusRange& row : kResultStatusMap) {
    // Both ends of a row are inclusive and the offset carries over, e.g. 0x80047011 falls in the
    // row 0x80047010..0x80047013 and gives 0xBFFA0010 + (0x80047011 - 0x80047010) = 0xBFFA0011.
    if (hr >= row.first && hr <= row.last) return row.status + (hr - row.first);
  }
  // A C program written against VISA-based drivers expects VISA's own status for an I/O failure.
  if (!VisaErrorText(hr).empty()) return hr;
  // A result that neither a row nor the VISA texts know collapses to the one generic failure
  // status, so its distinct value is lost to the caller.
  return kStatusFailure;
}

// A view over the constant message array, valid for the program's whole life.
std::span<const IviCMessage> IviCMessageTable() { return kMessages; }

// The IVI-C table is searched first; a code not in it is handed to VisaErrorText, which is what
// lets passed-through VISA statuses still find a text.
std::string_view IviCMessageText(ViStatus code) {
  for (const IviCMessage& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return VisaErrorText(code);
}

std::string FormatIviCMessage(ViStatus code, std::initializer_list<std::string_view> inserts) {
  const std::string_view text = IviCMessageText(code);
  std::string out;
  // The 64 extra bytes are only a guess at the inserts' length; the string still grows past it
  // when they are longer.
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The character after the current one gives the insert index, '1' giving 0; at the last
    // character n is inserts.size(), and any character below '1' wraps to a huge unsigned value,
    // so both fail the check below and the character is copied as it stands.
    const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : inserts.size();
    // Example: "Attribute '%1' is read-only." with {"X"} gives "Attribute 'X' is read-only."; a
    // "%2" with only one insert fails n < 1, so '%' and then '2' are copied literally, and n < 9
    // keeps it to the single digits %1..%9.
    if (text[i] == '%' && n < inserts.size() && n < 9) {
      out += inserts.begin()[n];
      // Skips the digit just consumed, so it is not copied after the insert.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace halvx::ivic
