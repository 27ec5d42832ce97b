// The driver's result codes: IVI inherent errors and warnings, IviDCPwr and Halvex-specific codes.
#pragma once

#include "halvx/com/hresult.h"

// Each value packs an HRESULT: bit 31 is the severity, bits 16 to 26 the facility and the low 16
// bits the code. For example, 0x80047000 is a failure in facility 4 (FACILITY_ITF) with code
// 0x7000, so FAILED() holds for every E_ value here.
inline constexpr HRESULT E_IVI_CANNOT_RECOVER = MakeHResult(0x80047000u);
inline constexpr HRESULT E_IVI_INSTRUMENT_STATUS = MakeHResult(0x80047001u);
inline constexpr HRESULT E_IVI_CANNOT_OPEN_FILE = MakeHResult(0x80047002u);
inline constexpr HRESULT E_IVI_READING_FILE = MakeHResult(0x80047003u);
inline constexpr HRESULT E_IVI_WRITING_FILE = MakeHResult(0x80047004u);
inline constexpr HRESULT E_IVI_INVALID_PATHNAME = MakeHResult(0x8004700Bu);
inline constexpr HRESULT E_IVI_INVALID_VALUE = MakeHResult(0x80047010u);
inline constexpr HRESULT E_IVI_FUNCTION_NOT_SUPPORTED = MakeHResult(0x80047011u);
inline constexpr HRESULT E_IVI_ATTRIBUTE_NOT_SUPPORTED = MakeHResult(0x80047012u);
inline constexpr HRESULT E_IVI_VALUE_NOT_SUPPORTED = MakeHResult(0x80047013u);
// A Run with checkLimits treats this answer to the maximum queries, which a simulated session
// gives, as no maximum to check.
inline constexpr HRESULT E_IVI_NOT_INITIALIZED = MakeHResult(0x8004701Du);
inline constexpr HRESULT E_IVI_UNKNOWN_CHANNEL_NAME = MakeHResult(0x80047020u);
inline constexpr HRESULT E_IVI_TOO_MANY_OPEN_FILES = MakeHResult(0x80047023u);
inline constexpr HRESULT E_IVI_CHANNEL_NAME_REQUIRED = MakeHResult(0x80047044u);
inline constexpr HRESULT E_IVI_MISSING_OPTION_NAME = MakeHResult(0x80047049u);
inline constexpr HRESULT E_IVI_MISSING_OPTION_VALUE = MakeHResult(0x8004704Au);
inline constexpr HRESULT E_IVI_BAD_OPTION_NAME = MakeHResult(0x8004704Bu);
inline constexpr HRESULT E_IVI_BAD_OPTION_VALUE = MakeHResult(0x8004704Cu);
inline constexpr HRESULT E_IVI_OUT_OF_MEMORY = MakeHResult(0x80047056u);
inline constexpr HRESULT E_IVI_OPERATION_PENDING = MakeHResult(0x80047057u);
inline constexpr HRESULT E_IVI_NULL_POINTER = MakeHResult(0x80047058u);
inline constexpr HRESULT E_IVI_UNEXPECTED_RESPONSE = MakeHResult(0x80047059u);
inline constexpr HRESULT E_IVI_FILE_NOT_FOUND = MakeHResult(0x8004705Bu);
inline constexpr HRESULT E_IVI_INVALID_FILE_FORMAT = MakeHResult(0x8004705Cu);
inline constexpr HRESULT E_IVI_STATUS_NOT_AVAILABLE = MakeHResult(0x8004705Du);
inline constexpr HRESULT E_IVI_ID_QUERY_FAILED = MakeHResult(0x8004705Eu);
inline constexpr HRESULT E_IVI_RESET_FAILED = MakeHResult(0x8004705Fu);
inline constexpr HRESULT E_IVI_RESOURCE_UNKNOWN = MakeHResult(0x80047060u);
inline constexpr HRESULT E_IVI_ALREADY_INITIALIZED = MakeHResult(0x80047061u);
inline constexpr HRESULT E_IVI_SIMULATION_STATE_UNCHANGEABLE = MakeHResult(0x80047062u);
inline constexpr HRESULT E_IVI_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR = MakeHResult(0x80047063u);
inline constexpr HRESULT E_IVI_INVALID_RANGE_IN_SELECTOR = MakeHResult(0x80047064u);
inline constexpr HRESULT E_IVI_UNKNOWN_NAME_IN_SELECTOR = MakeHResult(0x80047065u);
inline constexpr HRESULT E_IVI_BADLY_FORMED_SELECTOR = MakeHResult(0x80047066u);
inline constexpr HRESULT E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER = MakeHResult(0x80047067u);
// The S_ values have bit 31 clear, so SUCCEEDED() is true for them and a caller testing only
// FAILED() goes on as if they were plain success. Their low words 0x7065 to 0x7067 equal those of
// E_IVI_UNKNOWN_NAME_IN_SELECTOR, E_IVI_BADLY_FORMED_SELECTOR and
// E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER. Telling them apart therefore takes the whole value, not
// HRESULT_CODE().
inline constexpr HRESULT S_IVI_NSUP_ID_QUERY = MakeHResult(0x00047065u);
inline constexpr HRESULT S_IVI_NSUP_RESET = MakeHResult(0x00047066u);
inline constexpr HRESULT S_IVI_NSUP_SELF_TEST = MakeHResult(0x00047067u);
inline constexpr HRESULT S_IVI_NSUP_ERROR_QUERY = MakeHResult(0x00047068u);
inline constexpr HRESULT S_IVI_NSUP_REV_QUERY = MakeHResult(0x00047069u);
// The Halvex-specific failures start at code 0x4214 in the same facility, apart from the IVI
// block. E_HALVEX_SAFETY_ENVELOPE continues the run at 0x4217.
inline constexpr HRESULT E_HALVEX_IO_GENERAL = MakeHResult(0x80044214u);
inline constexpr HRESULT E_HALVEX_IO_TIMEOUT = MakeHResult(0x80044215u);
inline constexpr HRESULT E_HALVEX_MODEL_NOT_SUPPORTED = MakeHResult(0x80044216u);
// A value outside the session's safety envelope (extensions.h HALVX_ERROR_SAFETY_ENVELOPE).
inline constexpr HRESULT E_HALVEX_SAFETY_ENVELOPE = MakeHResult(0x80044217u);
// The IviDCPwr class code sits at 0x1001 in the same facility, below both the Halvex and the IVI
// inherent blocks.
inline constexpr HRESULT E_IVIDCPWR_TRIGGER_NOT_SOFTWARE = MakeHResult(0x80041001u);

// Read status of the format engine: the message continues after what was parsed.
inline constexpr HRESULT MoreData = MakeHResult(0x00040102u);
