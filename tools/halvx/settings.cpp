// The short-name table of settings.
#include "settings.h"

#include <cctype>

namespace halvx::cli {
namespace {

// Words must be lowercase, since ParseChoice compares lowercased input to them exactly. Values
// should be distinct within a list, as ReadSetting maps a value back to the last word that has it.
// "bus" stands for the software trigger value.
constexpr Choice kTriggerSources[] = {{"immediate", HALVX_VAL_TRIGGER_SOURCE_IMMEDIATE},
                                      {"bus", HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC}};
constexpr Choice kPonStates[] = {
    {"safe", HALVX_VAL_PON_STATE_SAFE}, {"auto", HALVX_VAL_PON_STATE_AUTO}, {"force", HALVX_VAL_PON_STATE_FORCE}};
constexpr Choice kPriorities[] = {{"cv", HALVX_VAL_STARTUP_PRIORITY_CV}, {"cc", HALVX_VAL_STARTUP_PRIORITY_CC}};
constexpr Choice kOneControl[] = {{"master", HALVX_VAL_ONE_CONTROL_MASTER},
                                  {"parallel", HALVX_VAL_ONE_CONTROL_PARALLEL},
                                  {"series", HALVX_VAL_ONE_CONTROL_SERIES}};
constexpr Choice kPolarities[] = {{"negative", HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE},
                                  {"positive", HALVX_VAL_STATUS_LEVEL_POLARITY_POSITIVE}};
constexpr Choice kLogic[] = {{"low", HALVX_VAL_EXTERNAL_LOGIC_LOW}, {"high", HALVX_VAL_EXTERNAL_LOGIC_HIGH}};
// Shared by ext-cc-control and ext-cv-control, so both accept the same four words.
constexpr Choice kExternalSources[] = {{"none", HALVX_VAL_EXTERNAL_SOURCE_NONE},
                                       {"voltage", HALVX_VAL_EXTERNAL_SOURCE_VOLTAGE},
                                       {"resistance-p", HALVX_VAL_EXTERNAL_SOURCE_RESISTANCE_P},
                                       {"resistance-n", HALVX_VAL_EXTERNAL_SOURCE_RESISTANCE_N}};

// Fields follow Setting's declaration: name, attribute, kind, writable, quantity, choices, help,
// then rating, which defaults to kNone when omitted. Table order is the order of the listing and
// of get --all. Names must differ even ignoring case, since FindSetting returns the first match.
// The names model, manufacturer, firmware, resource, logical-name and simulate are looked up and
// dereferenced without a null check, so they must stay. Every entry with a rating must stay
// Kind::Real, because CheckRatings checks Change::real. The watchdog's allowed steps appear only
// in its help text; having no rating, its value is not checked before sending.
constexpr Setting kSettings[] = {
    // Output
    {"voltage",
     HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL,
     Kind::Real,
     true,
     Quantity::kVoltage,
     {},
     "output voltage level",
     Rating::kVoltage},
    {"current",
     HALVX_ATTR_OUTPUT_CURRENT_LIMIT,
     Kind::Real,
     true,
     Quantity::kCurrent,
     {},
     "output current limit",
     Rating::kCurrent},
    {"output", HALVX_ATTR_OUTPUT_ENABLED, Kind::Boolean, true, Quantity::kNone, {}, "output on or off"},
    // Protection
    {"ovp",
     HALVX_ATTR_OUTPUT_OVP,
     Kind::Real,
     true,
     Quantity::kVoltage,
     {},
     "over-voltage protection level",
     Rating::kOvp},
    {"ocp",
     HALVX_ATTR_OUTPUT_OCP,
     Kind::Real,
     true,
     Quantity::kCurrent,
     {},
     "over-current protection level",
     Rating::kOcp},
    {"watchdog",
     HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY,
     Kind::Real,
     true,
     Quantity::kWholeSeconds,
     {},
     "output watchdog delay (0 off, 1 3 10 30 100 300 1000 3000)"},
    // Trigger
    {"trigger-source", HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, Kind::Enum, true, Quantity::kNone, kTriggerSources,
     "transient trigger source"},
    {"triggered-voltage",
     HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL,
     Kind::Real,
     true,
     Quantity::kVoltage,
     {},
     "voltage a trigger applies",
     Rating::kVoltage},
    {"triggered-current",
     HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT,
     Kind::Real,
     true,
     Quantity::kCurrent,
     {},
     "current limit a trigger applies",
     Rating::kCurrent},
    // Start-up and configuration
    {"pon-state", HALVX_ATTR_OUTPUT_PON_STATE, Kind::Enum, true, Quantity::kNone, kPonStates,
     "output state at power-on"},
    {"startup-priority", HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, Kind::Enum, true, Quantity::kNone, kPriorities,
     "start-up priority"},
    {"remote-sensing", HALVX_ATTR_CONFIGURE_REMOTE_SENSING, Kind::Boolean, true, Quantity::kNone, {}, "remote sensing"},
    {"one-control", HALVX_ATTR_CONFIGURE_ONE_CONTROL, Kind::Enum, true, Quantity::kNone, kOneControl,
     "one-control role"},
    {"recall-confirmation",
     HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION,
     Kind::Boolean,
     true,
     Quantity::kNone,
     {},
     "front-panel memory recall confirmation"},
    // External control
    {"ext-cc-control", HALVX_ATTR_EXTERNAL_CC_CONTROL, Kind::Enum, true, Quantity::kNone, kExternalSources,
     "external CC control source"},
    {"ext-cv-control", HALVX_ATTR_EXTERNAL_CV_CONTROL, Kind::Enum, true, Quantity::kNone, kExternalSources,
     "external CV control source"},
    {"ext-output-control",
     HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED,
     Kind::Boolean,
     true,
     Quantity::kNone,
     {},
     "external output on/off control"},
    {"ext-output-logic", HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC, Kind::Enum, true, Quantity::kNone, kLogic,
     "external output control logic"},
    {"cc-status-polarity", HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY, Kind::Enum, true, Quantity::kNone, kPolarities,
     "CC status signal"},
    {"cv-status-polarity", HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY, Kind::Enum, true, Quantity::kNone, kPolarities,
     "CV status signal"},
    {"output-status-polarity", HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY, Kind::Enum, true, Quantity::kNone,
     kPolarities, "output status signal"},
    {"protection-status-polarity", HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY, Kind::Enum, true, Quantity::kNone,
     kPolarities, "protection status signal"},
    // Status enable registers
    {"operation-enable",
     HALVX_ATTR_STATUS_OPERATION_ENABLE,
     Kind::Integer,
     true,
     Quantity::kNone,
     {},
     "OPERation enable register"},
    {"questionable-enable",
     HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE,
     Kind::Integer,
     true,
     Quantity::kNone,
     {},
     "QUEStionable enable register"},
    {"event-enable",
     HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE,
     Kind::Integer,
     true,
     Quantity::kNone,
     {},
     "standard event enable (*ESE)"},
    {"service-request-enable",
     HALVX_ATTR_STATUS_BYTE_ENABLE,
     Kind::Integer,
     true,
     Quantity::kNone,
     {},
     "service request enable (*SRE)"},
    // Driver
    {"io-timeout", HALVX_ATTR_SYSTEM_IO_TIMEOUT, Kind::Integer, true, Quantity::kMilliseconds, {}, "I/O time-out"},
    {"range-check",
     IVI_ATTR_RANGE_CHECK,
     Kind::Boolean,
     true,
     Quantity::kNone,
     {},
     "driver checks values before sending"},
    {"cache", IVI_ATTR_CACHE, Kind::Boolean, true, Quantity::kNone, {}, "driver caches settings"},
    {"query-status",
     IVI_ATTR_QUERY_INSTRUMENT_STATUS,
     Kind::Boolean,
     true,
     Quantity::kNone,
     {},
     "driver checks the instrument's status after each call"},
    {"record-coercions",
     IVI_ATTR_RECORD_COERCIONS,
     Kind::Boolean,
     true,
     Quantity::kNone,
     {},
     "driver records coerced values"},
    {"simulate", IVI_ATTR_SIMULATE, Kind::Boolean, false, Quantity::kNone, {}, "session is simulated"},
    {"driver-setup", IVI_ATTR_DRIVER_SETUP, Kind::Text, false, Quantity::kNone, {}, "DriverSetup text of the session"},
    {"resource",
     IVI_ATTR_IO_RESOURCE_DESCRIPTOR,
     Kind::Text,
     false,
     Quantity::kNone,
     {},
     "I/O resource of the session"},
    {"logical-name",
     IVI_ATTR_LOGICAL_NAME,
     Kind::Text,
     false,
     Quantity::kNone,
     {},
     "logical name the session was opened with"},
    {"model", IVI_ATTR_INSTRUMENT_MODEL, Kind::Text, false, Quantity::kNone, {}, "instrument model"},
    {"manufacturer",
     IVI_ATTR_INSTRUMENT_MANUFACTURER,
     Kind::Text,
     false,
     Quantity::kNone,
     {},
     "instrument manufacturer"},
    {"firmware",
     IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION,
     Kind::Text,
     false,
     Quantity::kNone,
     {},
     "instrument firmware revision"},
};

// Sizes are compared first, then bytes through unsigned char and std::tolower. So "VOLTAGE"
// matches "voltage", but a prefix such as "volt" never matches.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// A span over the static array, so pointers taken from it stay valid for the life of the program.
std::span<const Setting> Settings() { return kSettings; }

// A linear scan of the table that returns the first case-insensitive match, or null.
const Setting* FindSetting(std::string_view name) {
  for (const Setting& s : kSettings)
    if (SameIgnoringCase(s.name, name)) return &s;
  return nullptr;
}

// Supplies the "type" column of the settings listing.
std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Real: return "real";
    case Kind::Integer: return "integer";
    case Kind::Boolean: return "boolean";
    case Kind::Enum: return "enum";
    case Kind::Text: return "text";
  }
  // Reached only for a value outside the Kind enumerators.
  return "";
}

}  // namespace halvx::cli
