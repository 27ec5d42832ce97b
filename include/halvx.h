/* halvx.h: the IVI-C interface of the halvx driver for the Halvex HLX-110 to HLX-160 DC power
 * supplies: types, status codes, attribute IDs, value constants and the exported functions.
 *
 * Conventions shared by every function:
 * - Every function returns a ViStatus: 0 success, negative an error, positive a warning (or,
 *   for functions that fill a string buffer, the buffer size the text needs).
 * - String outputs follow one buffer rule. With a null buffer or a size of 0 nothing is
 *   written and the function returns the size needed (text length + 1). With a negative size,
 *   or a size of at least the size needed, the whole text and its NUL are written and 0 is
 *   returned. A smaller size receives the first size - 1 bytes and a NUL, and the function
 *   returns the size needed. Functions documented with "buffer of 256" assume at least 256
 *   bytes. The caller owns every buffer; the driver keeps no pointer to it after the call.
 * - Input strings are read during the call only. Text is UTF-8.
 * - Channel names are repeated-capability selectors: "" or VI_NULL selects the only output;
 *   "OutputChannel1" names it (any letter case, blanks around it allowed). Functions that write
 *   also accept lists ("a,b") and ranges ("OutputChannel1-OutputChannel1") and act on every
 *   output named; functions that read use the first output named and reject ranges.
 * - A failing call stores its status and a description as the session's error, read with
 *   halvx_GetError; a call without a valid session stores it as the calling thread's error
 *   (halvx_GetError with session VI_NULL). Unknown session handles give
 *   HALVX_ERROR_INVALID_SESSION_HANDLE. The statuses and their texts are listed under "Status
 *   codes" below and in docs/errors.md.
 * - Any thread may call any function on any session. Each call runs whole under the session's
 *   lock, so the exchanges of calls from several threads never mix; halvx_close waits for calls
 *   in flight, and later calls on the handle give HALVX_ERROR_INVALID_SESSION_HANDLE.
 */
#ifndef HALVX_H
#define HALVX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types --------------------------------------------------------------------------------- */

typedef uint32_t ViSession;
typedef int32_t ViStatus;
typedef uint16_t ViBoolean;
typedef int16_t ViInt16;
typedef int32_t ViInt32;
typedef int64_t ViInt64;
typedef uint32_t ViUInt32;
typedef double ViReal64;
typedef char ViChar;
typedef uint8_t ViByte;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef const ViChar* ViRsrc;
typedef ViUInt32 ViAttr;
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;

#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_NULL 0
#define VI_SUCCESS ((ViStatus)0)

/* ---- Status codes -------------------------------------------------------------------------- */
/* The session's error text (halvx_GetError) is the driver's description of the failure: the
 * message of the status, often with a second line saying more. halvx_error_message gives the fixed
 * text of a status, with its "%1" placeholders unfilled.
 *
 * Opening (halvx_init, halvx_InitWithOptions):
 * - HALVX_ERROR_RESOURCE_UNKNOWN: the name is malformed, names an interface or protocol the driver
 *   does not offer (GPIB, USB, VXI, PXI, HiSLIP), or is a logical name the configuration store
 *   does not know. Text: "Halvex: Unknown resource.\r\nResource descriptor = <name>."
 * - HALVX_ERROR_IO_GENERAL: a well-formed resource that could not be opened: connection refused,
 *   host name not resolved, no such serial device, serial device not accessible, no portmapper or
 *   no VXI-11 server registered at the host. Text:
 *   "Halvex: I/O error: <VISA description>: <resource>: <reason>.\r\nFailed to open VISA resource."
 *   for example "Halvex: I/O error: The resource is not present or not reachable:
 *   TCPIP0::10.0.0.5::5025::SOCKET: cannot connect to 10.0.0.5:5025: Connection refused.\r\n
 *   Failed to open VISA resource."
 * - HALVX_ERROR_IO_TIMEOUT: the connect or the name look-up did not end within the open's
 *   time-out (the IoTimeout option, default 2000 ms). Text as above, starting
 *   "Halvex: I/O timeout error: Timeout expired before the operation completed: " and naming
 *   "no answer within <ms> ms" (connect) or "was not resolved within <ms> ms" (look-up).
 *
 * I/O after the open: a failure the VISA layer reports keeps VISA's status (0xBFFFxxxx, the
 * HALVX_VISA_ERROR_* codes below among them) and its description as the session's error text,
 * "<VISA description>: <detail>", e.g. "Timeout expired before the operation completed: no
 * complete reply within 2000 ms". halvx_error_message gives the VISA description alone. Failures
 * the driver reports itself keep HALVX_ERROR_IO_GENERAL and HALVX_ERROR_IO_TIMEOUT.
 *
 * What the driver does not support: HALVX_ERROR_FUNCTION_NOT_SUPPORTED naming the function,
 * HALVX_ERROR_VALUE_NOT_SUPPORTED naming the value, its parameter and the function, and
 * HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED naming the attribute, each with its table text filled in,
 * e.g. "Does not support this class-compliant feature: function 'halvx_ConfigureOVP'". The
 * functions and attributes concerned say so below.
 */

#define HALVX_ERROR_IO_GENERAL ((ViStatus)0xBFFA4214u)
#define HALVX_ERROR_IO_TIMEOUT ((ViStatus)0xBFFA4215u)
#define HALVX_ERROR_MODEL_NOT_SUPPORTED ((ViStatus)0xBFFA4216u)
#define HALVX_ERROR_CANNOT_RECOVER ((ViStatus)0xBFFA0000u)
#define HALVX_ERROR_INSTRUMENT_STATUS ((ViStatus)0xBFFA0001u)
#define HALVX_ERROR_CANNOT_OPEN_FILE ((ViStatus)0xBFFA0002u)
#define HALVX_ERROR_READING_FILE ((ViStatus)0xBFFA0003u)
#define HALVX_ERROR_WRITING_FILE ((ViStatus)0xBFFA0004u)
#define HALVX_ERROR_INVALID_PATHNAME ((ViStatus)0xBFFA000Bu)
#define HALVX_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000Cu)
#define HALVX_ERROR_ATTR_NOT_WRITABLE ((ViStatus)0xBFFA000Du)
#define HALVX_ERROR_ATTR_NOT_READABLE ((ViStatus)0xBFFA000Eu)
#define HALVX_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010u)
#define HALVX_ERROR_FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011u)
#define HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012u)
#define HALVX_ERROR_VALUE_NOT_SUPPORTED ((ViStatus)0xBFFA0013u)
#define HALVX_ERROR_TYPES_DO_NOT_MATCH ((ViStatus)0xBFFA0015u)
#define HALVX_ERROR_NOT_INITIALIZED ((ViStatus)0xBFFA001Du)
#define HALVX_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020u)
#define HALVX_ERROR_TOO_MANY_OPEN_FILES ((ViStatus)0xBFFA0023u)
#define HALVX_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)0xBFFA0044u)
#define HALVX_ERROR_MISSING_OPTION_NAME ((ViStatus)0xBFFA0049u)
#define HALVX_ERROR_MISSING_OPTION_VALUE ((ViStatus)0xBFFA004Au)
#define HALVX_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004Bu)
#define HALVX_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004Cu)
#define HALVX_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056u)
#define HALVX_ERROR_OPERATION_PENDING ((ViStatus)0xBFFA0057u)
#define HALVX_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058u)
#define HALVX_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059u)
#define HALVX_ERROR_FILE_NOT_FOUND ((ViStatus)0xBFFA005Bu)
#define HALVX_ERROR_INVALID_FILE_FORMAT ((ViStatus)0xBFFA005Cu)
#define HALVX_ERROR_STATUS_NOT_AVAILABLE ((ViStatus)0xBFFA005Du)
#define HALVX_ERROR_ID_QUERY_FAILED ((ViStatus)0xBFFA005Eu)
#define HALVX_ERROR_RESET_FAILED ((ViStatus)0xBFFA005Fu)
#define HALVX_ERROR_RESOURCE_UNKNOWN ((ViStatus)0xBFFA0060u)
#define HALVX_ERROR_ALREADY_INITIALIZED ((ViStatus)0xBFFA0061u)
#define HALVX_ERROR_CANNOT_CHANGE_SIMULATION_STATE ((ViStatus)0xBFFA0062u)
#define HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR ((ViStatus)0xBFFA0063u)
#define HALVX_ERROR_INVALID_RANGE_IN_SELECTOR ((ViStatus)0xBFFA0064u)
#define HALVX_ERROR_UNKNOWN_NAME_IN_SELECTOR ((ViStatus)0xBFFA0065u)
#define HALVX_ERROR_BADLY_FORMED_SELECTOR ((ViStatus)0xBFFA0066u)
#define HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER ((ViStatus)0xBFFA0067u)
#define HALVX_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190u)
#define HALVX_ERROR_TRIGGER_NOT_SOFTWARE ((ViStatus)0xBFFA1001u)
/* Any other failure of the driver object (no text of its own). */
#define HALVX_ERROR_FAILURE ((ViStatus)0x80000000u)

/* Statuses of the VISA layer that I/O failures keep (any other 0xBFFFxxxx status is VISA's too). */
#define HALVX_VISA_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000Fu)  /* locked by another session */
#define HALVX_VISA_ERROR_TMO ((ViStatus)0xBFFF0015u)          /* time-out */
#define HALVX_VISA_ERROR_INP_PROT_VIOL ((ViStatus)0xBFFF0037u) /* protocol violation in the data read */
#define HALVX_VISA_ERROR_IO ((ViStatus)0xBFFF003Eu)           /* I/O error, e.g. the peer closed the connection */
#define HALVX_VISA_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067u)    /* operation not offered by the transport */
#define HALVX_VISA_ERROR_ASRL_PARITY ((ViStatus)0xBFFF006Au)
#define HALVX_VISA_ERROR_ASRL_FRAMING ((ViStatus)0xBFFF006Bu)
#define HALVX_VISA_ERROR_ASRL_OVERRUN ((ViStatus)0xBFFF006Cu)
#define HALVX_VISA_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6u)    /* connection lost */

#define HALVX_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)
#define HALVX_WARN_NSUP_RESET ((ViStatus)0x3FFA0066)
#define HALVX_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFA0067)
#define HALVX_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFA0068)
#define HALVX_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFA0069)

/* ---- Attribute IDs ------------------------------------------------------------------------- */
/* Type and access in brackets; "channel" attributes take a channel name, the others ignore it. */

#define IVI_ATTR_RANGE_CHECK 1050002u                          /* ViBoolean, RW */
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS 1050003u              /* ViBoolean, RW */
#define IVI_ATTR_CACHE 1050004u                                /* ViBoolean, RW */
#define IVI_ATTR_SIMULATE 1050005u                             /* ViBoolean, RW */
#define IVI_ATTR_RECORD_COERCIONS 1050006u                     /* ViBoolean, RW */
#define IVI_ATTR_DRIVER_SETUP 1050007u                         /* ViString, R */
#define IVI_ATTR_INTERCHANGE_CHECK 1050021u                    /* ViBoolean, RW */
#define IVI_ATTR_CHANNEL_COUNT 1050203u                        /* ViInt32, R */
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX 1050302u               /* ViString, R, any session */
#define IVI_ATTR_IO_RESOURCE_DESCRIPTOR 1050304u               /* ViString, R */
#define IVI_ATTR_LOGICAL_NAME 1050305u                         /* ViString, R */
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327u          /* ViString, R, session may be 0 */
#define IVI_ATTR_GROUP_CAPABILITIES 1050401u                   /* ViString, R, session may be 0 */
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510u         /* ViString, R */
#define IVI_ATTR_INSTRUMENT_MANUFACTURER 1050511u              /* ViString, R */
#define IVI_ATTR_INSTRUMENT_MODEL 1050512u                     /* ViString, R */
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR 1050513u               /* ViString, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514u          /* ViString, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515u /* ViInt32, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516u /* ViInt32, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION 1050551u             /* ViString, R, session may be 0 */

#define IVIDCPWR_ATTR_VOLTAGE_LEVEL 1250001u            /* ViReal64, RW, channel */
#define IVIDCPWR_ATTR_OVP_ENABLED 1250002u              /* ViBoolean, RW, channel */
#define IVIDCPWR_ATTR_OVP_LIMIT 1250003u                /* ViReal64, RW, channel */
#define IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR 1250004u   /* ViInt32, RW, channel */
#define IVIDCPWR_ATTR_CURRENT_LIMIT 1250005u            /* ViReal64, RW, channel */
#define IVIDCPWR_ATTR_OUTPUT_ENABLED 1250006u           /* ViBoolean, RW, channel */
#define IVIDCPWR_ATTR_TRIGGER_SOURCE 1250101u           /* ViInt32, RW, channel */
#define IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT 1250102u  /* ViReal64, RW, channel */
#define IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL 1250103u  /* ViReal64, RW, channel */

#define HALVX_ATTR_SYSTEM_IO_TIMEOUT 1150001u                     /* ViInt32, RW */
#define HALVX_ATTR_OUTPUT_CURRENT_LIMIT 1150002u                  /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_ENABLED 1150003u                        /* ViBoolean, RW, channel */
#define HALVX_ATTR_OUTPUT_OCP 1150004u                            /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_OVP 1150005u                            /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT 1150006u        /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL 1150007u        /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_TRIGGER_SOURCE 1150008u                 /* ViInt32, RW, channel */
#define HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL 1150009u                  /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY 1150010u                /* ViReal64, RW, channel */
#define HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION 1150011u     /* ViInt32, R, channel */
#define HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE 1150012u        /* ViInt32, RW, channel */
#define HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT 1150013u         /* ViInt32, R, channel */
#define HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE 1150014u     /* ViInt32, RW, channel */
#define HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION 1150015u  /* ViInt32, R, channel */
#define HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT 1150016u      /* ViInt32, R, channel */
#define HALVX_ATTR_OUTPUT_PON_STATE 1150017u                      /* ViInt32, RW, channel */
#define HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY 1150018u            /* ViInt32, RW */
#define HALVX_ATTR_CONFIGURE_REMOTE_SENSING 1150019u              /* ViBoolean, RW */
#define HALVX_ATTR_CONFIGURE_ONE_CONTROL 1150020u                 /* ViInt32, RW */
#define HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY 1150021u           /* ViInt32, RW */
#define HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY 1150022u           /* ViInt32, RW */
#define HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY 1150023u       /* ViInt32, RW */
#define HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY 1150024u   /* ViInt32, RW */
#define HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED 1150025u       /* ViBoolean, RW */
#define HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC 1150026u         /* ViInt32, RW */
#define HALVX_ATTR_STATUS_OPERATION_CONDITION 1150027u            /* ViInt32, R */
#define HALVX_ATTR_STATUS_OPERATION_EVENT 1150028u                /* ViInt32, R */
#define HALVX_ATTR_STATUS_OPERATION_ENABLE 1150029u               /* ViInt32, RW */
#define HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION 1150030u         /* ViInt32, R */
#define HALVX_ATTR_STATUS_QUESTIONABLE_EVENT 1150032u             /* ViInt32, R */
#define HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE 1150033u            /* ViInt32, RW */
#define HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE 1150034u          /* ViInt32, RW, low 8 bits */
#define HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT 1150035u           /* ViInt32, R */
#define HALVX_ATTR_STATUS_BYTE_CONDITION 1150036u                 /* ViInt32, R */
#define HALVX_ATTR_STATUS_BYTE_ENABLE 1150037u                    /* ViInt32, RW, low 8 bits */
#define HALVX_ATTR_EXTERNAL_CC_CONTROL 1150038u                   /* ViInt32, RW */
#define HALVX_ATTR_EXTERNAL_CV_CONTROL 1150039u                   /* ViInt32, RW */
#define HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION 1150040u            /* ViBoolean, RW */

/* ---- Attribute and parameter values -------------------------------------------------------- */

/* IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, halvx_ConfigureCurrentLimit */
#define IVIDCPWR_VAL_CURRENT_REGULATE 0
#define IVIDCPWR_VAL_CURRENT_TRIP 1
/* halvx_ConfigureOutputRange */
#define IVIDCPWR_VAL_RANGE_CURRENT 0
#define IVIDCPWR_VAL_RANGE_VOLTAGE 1
/* halvx_QueryOutputState */
#define IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE 0
#define IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT 1
#define IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE 2
#define IVIDCPWR_VAL_OUTPUT_OVER_CURRENT 3
#define IVIDCPWR_VAL_OUTPUT_UNREGULATED 4
/* halvx_Measure */
#define IVIDCPWR_VAL_MEASURE_CURRENT 0
#define IVIDCPWR_VAL_MEASURE_VOLTAGE 1
/* IVIDCPWR_ATTR_TRIGGER_SOURCE, halvx_ConfigureTriggerSource */
#define IVIDCPWR_VAL_TRIG_IMMEDIATE 0
#define IVIDCPWR_VAL_TRIG_EXTERNAL 1
#define IVIDCPWR_VAL_SOFTWARE_TRIG 2
#define IVIDCPWR_VAL_TRIG_TTL0 3
#define IVIDCPWR_VAL_TRIG_TTL1 4
#define IVIDCPWR_VAL_TRIG_TTL2 5
#define IVIDCPWR_VAL_TRIG_TTL3 6
#define IVIDCPWR_VAL_TRIG_TTL4 7
#define IVIDCPWR_VAL_TRIG_TTL5 8
#define IVIDCPWR_VAL_TRIG_TTL6 9
#define IVIDCPWR_VAL_TRIG_TTL7 10
#define IVIDCPWR_VAL_TRIG_ECL0 11
#define IVIDCPWR_VAL_TRIG_ECL1 12
#define IVIDCPWR_VAL_TRIG_PXI_STAR 13
#define IVIDCPWR_VAL_TRIG_RTSI_0 14
#define IVIDCPWR_VAL_TRIG_RTSI_1 15
#define IVIDCPWR_VAL_TRIG_RTSI_2 16
#define IVIDCPWR_VAL_TRIG_RTSI_3 17
#define IVIDCPWR_VAL_TRIG_RTSI_4 18
#define IVIDCPWR_VAL_TRIG_RTSI_5 19
#define IVIDCPWR_VAL_TRIG_RTSI_6 20

/* HALVX_ATTR_OUTPUT_TRIGGER_SOURCE */
#define HALVX_VAL_TRIGGER_SOURCE_IMMEDIATE 0
#define HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC 2
/* halvx_Measure2 */
#define HALVX_VAL_MEASUREMENT_TYPE_CURRENT 0
#define HALVX_VAL_MEASUREMENT_TYPE_VOLTAGE 1
/* HALVX_ATTR_OUTPUT_PON_STATE */
#define HALVX_VAL_PON_STATE_SAFE 0
#define HALVX_VAL_PON_STATE_AUTO 1
#define HALVX_VAL_PON_STATE_FORCE 2
/* HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY */
#define HALVX_VAL_STARTUP_PRIORITY_CV 0
#define HALVX_VAL_STARTUP_PRIORITY_CC 1
/* HALVX_ATTR_CONFIGURE_ONE_CONTROL */
#define HALVX_VAL_ONE_CONTROL_MASTER 0
#define HALVX_VAL_ONE_CONTROL_PARALLEL 1
#define HALVX_VAL_ONE_CONTROL_SERIES 2
/* HALVX_ATTR_EXTERNAL_*_STATUS_POLARITY */
#define HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE 0
#define HALVX_VAL_STATUS_LEVEL_POLARITY_POSITIVE 1
/* HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC */
#define HALVX_VAL_EXTERNAL_LOGIC_LOW 0
#define HALVX_VAL_EXTERNAL_LOGIC_HIGH 1
/* HALVX_ATTR_EXTERNAL_CC_CONTROL, HALVX_ATTR_EXTERNAL_CV_CONTROL */
#define HALVX_VAL_EXTERNAL_SOURCE_NONE 0
#define HALVX_VAL_EXTERNAL_SOURCE_VOLTAGE 1
#define HALVX_VAL_EXTERNAL_SOURCE_RESISTANCE_P 2
#define HALVX_VAL_EXTERNAL_SOURCE_RESISTANCE_N 3

#ifndef HALVX_EXPORT_C
#define HALVX_EXPORT_C __attribute__((visibility("default")))
#endif

/* ---- Sessions ------------------------------------------------------------------------------ */

/* Opens a session: halvx_InitWithOptions with the option string "". */
HALVX_EXPORT_C ViStatus halvx_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi);
/* Opens a session on resourceName (for example "TCPIP0::host::5025::SOCKET"; with the option
 * "Simulate=true" no instrument is needed) and writes its handle to *vi (0 on failure). Null vi:
 * HALVX_ERROR_NULL_POINTER. A failure of the driver's initialization returns its status and
 * leaves the description as the thread's error (halvx_GetError with session VI_NULL).
 * Options ("Name=Value" separated by commas, names in any letter case): Simulate, Cache,
 * RangeCheck, QueryInstrStatus, RecordCoercions, InterchangeCheck (booleans), IoTimeout
 * (milliseconds, 1 to 2147483647: the time-out of the open, connect and name look-up included,
 * and the session's first I/O time-out; default 2000 ms for the open, 2000 ms for I/O), and
 * DriverSetup=..., which takes the rest of the string (Model, Trace..., MaxReplySize, IoTimeout;
 * an IoTimeout before DriverSetup wins over one inside it). A bad IoTimeout value:
 * HALVX_ERROR_BAD_OPTION_VALUE. A resource that is unknown or cannot be opened: see "Opening"
 * under the status codes. */
HALVX_EXPORT_C ViStatus halvx_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                              ViConstString optionString, ViSession* vi);
/* Closes the instrument connection and frees the session; the handle is invalid afterwards. */
HALVX_EXPORT_C ViStatus halvx_close(ViSession vi);
/* Takes the session's recursive lock for a sequence of calls. With callerHasLock: nothing is
 * done while *callerHasLock is VI_TRUE, and it is set to VI_TRUE once locked. May be VI_NULL. */
HALVX_EXPORT_C ViStatus halvx_LockSession(ViSession vi, ViBoolean* callerHasLock);
/* Releases one level of the lock. With callerHasLock: nothing is done while it is VI_FALSE, and
 * it is set to VI_FALSE once unlocked. Unlocking a lock the thread does not hold:
 * HALVX_ERROR_CANNOT_RECOVER. */
HALVX_EXPORT_C ViStatus halvx_UnlockSession(ViSession vi, ViBoolean* callerHasLock);
/* The session's (vi VI_NULL: the thread's) last error: its status into *errorCode (0 if none)
 * and its description into the buffer (buffer rule above; its result is returned). Reading
 * does not clear it. Null errorCode: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[]);
/* Clears the session's (vi VI_NULL: the thread's) error. */
HALVX_EXPORT_C ViStatus halvx_ClearError(ViSession vi);

/* ---- Utility ------------------------------------------------------------------------------- */

/* The fixed text of a status code (with its "%1" placeholders unfilled) into a buffer of 256;
 * for a VISA status (0xBFFFxxxx) the VISA layer's description, e.g. "Timeout expired before the
 * operation completed"; a code without text gives "". vi is not used and may be VI_NULL. */
HALVX_EXPORT_C ViStatus halvx_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[]);
/* Reads one error of the instrument's error queue: its number into *errorCode and its text into a
 * buffer of 256. Null errorCode: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]);
/* Driver revision and instrument firmware revision, each into a buffer of 256 (VI_NULL: skipped). */
HALVX_EXPORT_C ViStatus halvx_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
/* Runs the instrument's self test: result into *testResult, message into a buffer of 256. Null
 * testResult: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[]);
/* Resets the instrument. */
HALVX_EXPORT_C ViStatus halvx_reset(ViSession vi);
/* Resets the instrument and applies the driver's default setup. */
HALVX_EXPORT_C ViStatus halvx_ResetWithDefaults(ViSession vi);
/* Puts the instrument into a state where it does not affect the device under test. */
HALVX_EXPORT_C ViStatus halvx_Disable(ViSession vi);
/* Marks every cached attribute value as unknown. */
HALVX_EXPORT_C ViStatus halvx_InvalidateAllAttributes(ViSession vi);
HALVX_EXPORT_C ViStatus halvx_ClearInterchangeWarnings(ViSession vi);
HALVX_EXPORT_C ViStatus halvx_ResetInterchangeCheck(ViSession vi);
/* Takes the oldest coercion record into the buffer (buffer rule); "" when there is none. */
HALVX_EXPORT_C ViStatus halvx_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]);
/* Takes the oldest interchange warning into the buffer (buffer rule); "" when there is none. */
HALVX_EXPORT_C ViStatus halvx_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warning[]);

/* ---- Attributes ---------------------------------------------------------------------------- */
/* Read or write attribute attributeId (see the IDs above). Unknown ID:
 * HALVX_ERROR_INVALID_ATTRIBUTE; function of the wrong type (every ViSession function):
 * HALVX_ERROR_TYPES_DO_NOT_MATCH; write of a read-only attribute: HALVX_ERROR_ATTR_NOT_WRITABLE;
 * null value pointer of a read (every attribute, IVI_ATTR_QUERY_INSTRUMENT_STATUS included):
 * HALVX_ERROR_NULL_POINTER with "Parameter AttributeValue is VI_NULL.", before anything is asked
 * of the driver. ViBoolean values read as VI_TRUE or VI_FALSE and any non-zero value writes
 * VI_TRUE. String reads follow the buffer rule. IVIDCPWR_ATTR_OVP_ENABLED and
 * IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR are kept only in simulation; on an instrument reading or
 * writing them gives HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED naming the attribute and sends nothing. */
HALVX_EXPORT_C ViStatus halvx_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32* value);
HALVX_EXPORT_C ViStatus halvx_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64* value);
HALVX_EXPORT_C ViStatus halvx_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean* value);
HALVX_EXPORT_C ViStatus halvx_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession* value);
HALVX_EXPORT_C ViStatus halvx_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                   ViInt32 bufferSize, ViChar value[]);
HALVX_EXPORT_C ViStatus halvx_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value);
HALVX_EXPORT_C ViStatus halvx_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value);
HALVX_EXPORT_C ViStatus halvx_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value);
HALVX_EXPORT_C ViStatus halvx_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value);
HALVX_EXPORT_C ViStatus halvx_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value);

/* ---- Class functions ------------------------------------------------------------------------ */
/* Configure functions apply to every output the channel name selects, in order, and stop at the
 * first failure (earlier outputs stay changed). Query and Measure functions read the first. */

/* Sets the current limit. Only IVIDCPWR_VAL_CURRENT_REGULATE is supported: any other behavior
 * (IVIDCPWR_VAL_CURRENT_TRIP included) gives HALVX_ERROR_VALUE_NOT_SUPPORTED naming the value,
 * 'Behavior' and the function, and changes nothing. */
HALVX_EXPORT_C ViStatus halvx_ConfigureCurrentLimit(ViSession vi, ViConstString channelName, ViInt32 behavior, ViReal64 limit);
/* Not supported (set the limit with halvx_SetOvp): HALVX_ERROR_FUNCTION_NOT_SUPPORTED. */
HALVX_EXPORT_C ViStatus halvx_ConfigureOVP(ViSession vi, ViConstString channelName, ViBoolean enabled, ViReal64 limit);
HALVX_EXPORT_C ViStatus halvx_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled);
/* The supplies have one output range: every rangeType (IVIDCPWR_VAL_RANGE_CURRENT and _VOLTAGE
 * included) gives HALVX_ERROR_VALUE_NOT_SUPPORTED naming the value, 'RangeType' and the function. */
HALVX_EXPORT_C ViStatus halvx_ConfigureOutputRange(ViSession vi, ViConstString channelName, ViInt32 rangeType, ViReal64 range);
/* On an instrument only IVIDCPWR_VAL_TRIG_IMMEDIATE and IVIDCPWR_VAL_SOFTWARE_TRIG have a command;
 * any other source gives HALVX_ERROR_VALUE_NOT_SUPPORTED and sends nothing. */
HALVX_EXPORT_C ViStatus halvx_ConfigureTriggerSource(ViSession vi, ViConstString channelName, ViInt32 source);
HALVX_EXPORT_C ViStatus halvx_ConfigureTriggeredCurrentLimit(ViSession vi, ViConstString channelName, ViReal64 limit);
HALVX_EXPORT_C ViStatus halvx_ConfigureTriggeredVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 level);
HALVX_EXPORT_C ViStatus halvx_ConfigureVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 level);
/* Clears a tripped over-voltage or over-current protection. */
HALVX_EXPORT_C ViStatus halvx_ResetOutputProtection(ViSession vi, ViConstString channelName);
/* Measures current or voltage (IVIDCPWR_VAL_MEASURE_*). Null measurement: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_Measure(ViSession vi, ViConstString channelName, ViInt32 measurementType, ViReal64* measurement);
/* The largest current limit allowed at voltageLevel. Null output: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_QueryMaxCurrentLimit(ViSession vi, ViConstString channelName, ViReal64 voltageLevel,
                                                   ViReal64* maxCurrentLimit);
/* The largest voltage level allowed at currentLimit. Null output: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_QueryMaxVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 currentLimit,
                                                   ViReal64* maxVoltageLevel);
/* Not supported for any outputState: HALVX_ERROR_FUNCTION_NOT_SUPPORTED (*inState is left as it
 * was). Null inState: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_QueryOutputState(ViSession vi, ViConstString channelName, ViInt32 outputState, ViBoolean* inState);
HALVX_EXPORT_C ViStatus halvx_Abort(ViSession vi);
HALVX_EXPORT_C ViStatus halvx_Initiate(ViSession vi);
/* Triggers the transient trigger system at once ("TRIG:TRAN"), whatever the trigger source: the
 * driver does not check it (and never returns HALVX_ERROR_TRIGGER_NOT_SOFTWARE). Armed with
 * halvx_Initiate, the instrument applies the triggered voltage level and current limit; not
 * armed, it queues "Trigger ignored" (-211), which QueryInstrStatus reports as
 * HALVX_ERROR_INSTRUMENT_STATUS. Needs an instrument: in simulation HALVX_ERROR_NOT_INITIALIZED. */
HALVX_EXPORT_C ViStatus halvx_SendSoftwareTrigger(ViSession vi);

/* ---- Instrument-specific functions ---------------------------------------------------------- */

HALVX_EXPORT_C ViStatus halvx_ResetOutputProtection2(ViSession vi, ViConstString channelName);
/* Measures current or voltage (HALVX_VAL_MEASUREMENT_TYPE_*). Null val: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_Measure2(ViSession vi, ViConstString channelName, ViInt32 measurementType, ViReal64* val);
/* Measures current and voltage at once. Null current (tested first) or voltage: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_MeasureAll(ViSession vi, ViConstString channelName, ViReal64* current, ViReal64* voltage);
/* The largest current limit of the model. Null val: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_QueryCurrentLimitMax(ViSession vi, ViConstString channelName, ViReal64* val);
/* The largest voltage level of the model. Null val: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_QueryVoltageLevelMax(ViSession vi, ViConstString channelName, ViReal64* val);
HALVX_EXPORT_C ViStatus halvx_Abort2(ViSession vi);
HALVX_EXPORT_C ViStatus halvx_Initiate2(ViSession vi);
/* As halvx_SendSoftwareTrigger. */
HALVX_EXPORT_C ViStatus halvx_SendSoftwareTrigger2(ViSession vi);
/* Clears the instrument's status registers and error queue. */
HALVX_EXPORT_C ViStatus halvx_Clear(ViSession vi);
/* Presets the enable registers of the status system. */
HALVX_EXPORT_C ViStatus halvx_Preset(ViSession vi);
/* Recalls or saves preset memory memoryNo. */
HALVX_EXPORT_C ViStatus halvx_RecallMemory(ViSession vi, ViInt32 memoryNo);
HALVX_EXPORT_C ViStatus halvx_SaveMemory(ViSession vi, ViInt32 memoryNo);
/* The settings stored in memory memoryNo. Every output pointer is checked (current, voltage, ocp,
 * ovp in that order) before anything is sent: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_PreviewMemory(ViSession vi, ViInt32 memoryNo, ViReal64* current, ViReal64* voltage,
                                            ViReal64* ocp, ViReal64* ovp);
/* Writes count bytes of buffer to the instrument as they are (VI_NULL buffer: nothing is passed)
 * and stores the number written in *returnCount. Negative count: HALVX_ERROR_INVALID_VALUE; null
 * returnCount: HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus halvx_viWrite(ViSession vi, ViInt64 count, ViConstBuf buffer, ViInt64* returnCount);
/* Reads one complete response and copies at most count bytes of it into buffer (the rest is
 * discarded; no NUL is added); *returnCount receives the number copied. Negative count:
 * HALVX_ERROR_INVALID_VALUE; null returnCount: HALVX_ERROR_NULL_POINTER; null buffer: the
 * response is read and discarded and HALVX_ERROR_FAILURE returned. */
HALVX_EXPORT_C ViStatus halvx_viRead(ViSession vi, ViInt32 count, ViBuf buffer, ViInt64* returnCount);
/* The name of output index (one-based) into the buffer (buffer rule). Index outside 1..count:
 * HALVX_ERROR_INVALID_VALUE. */
HALVX_EXPORT_C ViStatus halvx_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]);

/* ---- Attribute accessors -------------------------------------------------------------------- */
/* Each is halvx_GetAttributeVi<type> or halvx_SetAttributeVi<type> with the attribute named after
 * it, with the same statuses; those without a channel name ignore channels. */

HALVX_EXPORT_C ViStatus halvx_GetCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64* val);      /* HALVX_ATTR_OUTPUT_CURRENT_LIMIT */
HALVX_EXPORT_C ViStatus halvx_SetCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetEnabled(ViSession vi, ViConstString channelName, ViBoolean* val);           /* HALVX_ATTR_OUTPUT_ENABLED */
HALVX_EXPORT_C ViStatus halvx_SetEnabled(ViSession vi, ViConstString channelName, ViBoolean val);
HALVX_EXPORT_C ViStatus halvx_GetOcp(ViSession vi, ViConstString channelName, ViReal64* val);                /* HALVX_ATTR_OUTPUT_OCP */
HALVX_EXPORT_C ViStatus halvx_SetOcp(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetOvp(ViSession vi, ViConstString channelName, ViReal64* val);                /* HALVX_ATTR_OUTPUT_OVP */
HALVX_EXPORT_C ViStatus halvx_SetOvp(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetTriggeredCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64* val); /* HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT */
HALVX_EXPORT_C ViStatus halvx_SetTriggeredCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetTriggeredVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64* val); /* HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL */
HALVX_EXPORT_C ViStatus halvx_SetTriggeredVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetTriggerSource2(ViSession vi, ViConstString channelName, ViInt32* val);      /* HALVX_ATTR_OUTPUT_TRIGGER_SOURCE */
HALVX_EXPORT_C ViStatus halvx_SetTriggerSource2(ViSession vi, ViConstString channelName, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64* val);      /* HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL */
HALVX_EXPORT_C ViStatus halvx_SetVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetWatchDogDelay(ViSession vi, ViConstString channelName, ViReal64* val);      /* HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY */
HALVX_EXPORT_C ViStatus halvx_SetWatchDogDelay(ViSession vi, ViConstString channelName, ViReal64 val);
HALVX_EXPORT_C ViStatus halvx_GetCondition(ViSession vi, ViConstString channelName, ViInt32* val);           /* HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION */
HALVX_EXPORT_C ViStatus halvx_GetEnable(ViSession vi, ViConstString channelName, ViInt32* val);              /* HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE */
HALVX_EXPORT_C ViStatus halvx_SetEnable(ViSession vi, ViConstString channelName, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetEvent(ViSession vi, ViConstString channelName, ViInt32* val);               /* HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT */
HALVX_EXPORT_C ViStatus halvx_GetProperty4(ViSession vi, ViConstString channelName, ViInt32* val);           /* HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE */
HALVX_EXPORT_C ViStatus halvx_SetProperty4(ViSession vi, ViConstString channelName, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetProperty5(ViSession vi, ViConstString channelName, ViInt32* val);           /* HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION */
HALVX_EXPORT_C ViStatus halvx_GetProperty6(ViSession vi, ViConstString channelName, ViInt32* val);           /* HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT */
HALVX_EXPORT_C ViStatus halvx_GetPonState2(ViSession vi, ViConstString channelName, ViInt32* val);           /* HALVX_ATTR_OUTPUT_PON_STATE */
HALVX_EXPORT_C ViStatus halvx_SetPonState2(ViSession vi, ViConstString channelName, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetStartupPriority(ViSession vi, ViInt32* val);         /* HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY */
HALVX_EXPORT_C ViStatus halvx_SetStartupPriority(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetRemoteSensing(ViSession vi, ViBoolean* val);         /* HALVX_ATTR_CONFIGURE_REMOTE_SENSING */
HALVX_EXPORT_C ViStatus halvx_SetRemoteSensing(ViSession vi, ViBoolean val);
HALVX_EXPORT_C ViStatus halvx_GetOneControl(ViSession vi, ViInt32* val);              /* HALVX_ATTR_CONFIGURE_ONE_CONTROL */
HALVX_EXPORT_C ViStatus halvx_SetOneControl(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetCcStatusPolarity(ViSession vi, ViInt32* val);        /* HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY */
HALVX_EXPORT_C ViStatus halvx_SetCcStatusPolarity(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetCvStatusPolarity(ViSession vi, ViInt32* val);        /* HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY */
HALVX_EXPORT_C ViStatus halvx_SetCvStatusPolarity(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetOutputStatusPolarity(ViSession vi, ViInt32* val);    /* HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY */
HALVX_EXPORT_C ViStatus halvx_SetOutputStatusPolarity(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetProtectionStatusPolarity(ViSession vi, ViInt32* val); /* HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY */
HALVX_EXPORT_C ViStatus halvx_SetProtectionStatusPolarity(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetOutputControlEnabled(ViSession vi, ViBoolean* val);  /* HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED */
HALVX_EXPORT_C ViStatus halvx_SetOutputControlEnabled(ViSession vi, ViBoolean val);
HALVX_EXPORT_C ViStatus halvx_GetOutputControlLogic(ViSession vi, ViInt32* val);      /* HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC */
HALVX_EXPORT_C ViStatus halvx_SetOutputControlLogic(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetCondition2(ViSession vi, ViInt32* val);              /* HALVX_ATTR_STATUS_OPERATION_CONDITION */
HALVX_EXPORT_C ViStatus halvx_GetEvent3(ViSession vi, ViInt32* val);                  /* HALVX_ATTR_STATUS_OPERATION_EVENT */
HALVX_EXPORT_C ViStatus halvx_GetEvent2(ViSession vi, ViInt32* val);                  /* HALVX_ATTR_STATUS_OPERATION_ENABLE */
HALVX_EXPORT_C ViStatus halvx_SetEvent2(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetProperty7(ViSession vi, ViInt32* val);               /* HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION */
HALVX_EXPORT_C ViStatus halvx_GetProperty9(ViSession vi, ViInt32* val);               /* HALVX_ATTR_STATUS_QUESTIONABLE_EVENT */
HALVX_EXPORT_C ViStatus halvx_GetEnable2(ViSession vi, ViInt32* val);                 /* HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE */
HALVX_EXPORT_C ViStatus halvx_SetEnable2(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetEnable3(ViSession vi, ViInt32* val);                 /* HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE */
HALVX_EXPORT_C ViStatus halvx_SetEnable3(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetEvent4(ViSession vi, ViInt32* val);                  /* HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT */
HALVX_EXPORT_C ViStatus halvx_GetCondition3(ViSession vi, ViInt32* val);              /* HALVX_ATTR_STATUS_BYTE_CONDITION */
HALVX_EXPORT_C ViStatus halvx_GetEnable4(ViSession vi, ViInt32* val);                 /* HALVX_ATTR_STATUS_BYTE_ENABLE */
HALVX_EXPORT_C ViStatus halvx_SetEnable4(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetCcControl(ViSession vi, ViInt32* val);               /* HALVX_ATTR_EXTERNAL_CC_CONTROL */
HALVX_EXPORT_C ViStatus halvx_SetCcControl(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetCvControl(ViSession vi, ViInt32* val);               /* HALVX_ATTR_EXTERNAL_CV_CONTROL */
HALVX_EXPORT_C ViStatus halvx_SetCvControl(ViSession vi, ViInt32 val);
HALVX_EXPORT_C ViStatus halvx_GetRecallConfirmation(ViSession vi, ViBoolean* val);    /* HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION */
HALVX_EXPORT_C ViStatus halvx_SetRecallConfirmation(ViSession vi, ViBoolean val);

#ifdef __cplusplus
}
#endif

#endif /* HALVX_H */
