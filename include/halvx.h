/* halvx.h: the IVI-C interface of the halvx driver for the Halvex HLX-110 to HLX-160 DC power
 * supplies: types, status codes, attribute IDs, value constants and the exported functions.
 *
 * Conventions shared by every function:
 * - Every function returns a ViStatus: 0 (VI_SUCCESS) success, negative an error, positive a
 *   warning (or, for functions that fill a string buffer, the buffer size the text needs).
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
 * - Values pass to the instrument as they are: the driver checks no range. What each model
 *   accepts is on the C reference's page @ref model_ratings (make docs). The instrument refuses a
 *   value outside it (SCPI error -222, which halvx_error_query reads); with the QueryInstrStatus
 *   option on, the call that sent it returns HALVX_ERROR_INSTRUMENT_STATUS.
 * - A failing call stores its status and a description as the session's error, read with
 *   halvx_GetError; a call without a valid session stores it as the calling thread's error
 *   (halvx_GetError with session VI_NULL). Unknown session handles give
 *   HALVX_ERROR_INVALID_SESSION_HANDLE. docs/errors.md lists each failure with its status and
 *   text; the statuses are listed under "Status codes" below.
 * - Any thread may call any function on any session. Each call runs whole under the session's
 *   lock, so the exchanges of calls from several threads never mix; halvx_close waits for calls
 *   in flight, and later calls on the handle give HALVX_ERROR_INVALID_SESSION_HANDLE.
 * - Simulation (option Simulate=true) needs no instrument: settings are kept by the driver and
 *   read back; the functions marked "instrument only" give HALVX_ERROR_NOT_INITIALIZED there.
 *   The class functions and attributes (halvx_Configure..., IVIDCPWR_ATTR_...) keep their values
 *   apart from the instrument's own (halvx_SetVoltageLevel2, HALVX_ATTR_...): in simulation a
 *   level set through one is not read back through the other.
 */
#ifndef HALVX_H
#define HALVX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** @defgroup session Sessions
 * Opening a session on a supply (or a simulated one), closing it, and holding its lock across a
 * sequence of calls. A session handle is valid from a successful halvx_init or
 * halvx_InitWithOptions until halvx_close.
 */
/** @defgroup errors Errors and status codes
 * What a failing call returns and the description it leaves. Every function returns a ViStatus:
 * VI_SUCCESS (0), an error (negative) or a warning (positive). A failing call stores its status
 * and a description as the session's error (halvx_GetError); before a session exists, or with an
 * invalid handle, as the calling thread's error (halvx_GetError with VI_NULL). docs/errors.md
 * lists each failure with its status and text.
 *
 * The functions name the statuses particular to them and refer to these shared sets:
 *
 * @anchor status_session **Any call on a session:** HALVX_ERROR_INVALID_SESSION_HANDLE (the
 * handle is not an open session, e.g. after halvx_close), HALVX_ERROR_OUT_OF_MEMORY,
 * HALVX_ERROR_CANNOT_RECOVER (the session cannot reach its driver object) and
 * HALVX_ERROR_FAILURE (any other failure of the driver object).
 *
 * @anchor status_channel **Channel names:** HALVX_ERROR_BADLY_FORMED_SELECTOR (malformed, a name
 * repeated, or a range where one output is read), HALVX_ERROR_INVALID_RANGE_IN_SELECTOR (a range
 * whose end is below its start, or whose prefixes differ),
 * HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR (paths of different depth) and
 * HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER (no output of that name, e.g. "OutputChannel2").
 *
 * @anchor status_io **Talking to the instrument:** the VISA layer's statuses, kept as they are
 * (HALVX_VISA_ERROR_TMO when no complete reply arrives within the I/O time-out,
 * HALVX_VISA_ERROR_IO when the instrument closed the connection, HALVX_VISA_ERROR_CONN_LOST,
 * HALVX_VISA_ERROR_INP_PROT_VIOL, the serial HALVX_VISA_ERROR_ASRL_* and any other 0xBFFFxxxx);
 * HALVX_ERROR_IO_GENERAL (e.g. a reply longer than the DriverSetup MaxReplySize);
 * HALVX_ERROR_UNEXPECTED_RESPONSE (a reply that is not what the command answers); and, with the
 * QueryInstrStatus option on, HALVX_ERROR_INSTRUMENT_STATUS when the instrument reports an error
 * after the command (a value it refuses, a trigger it cannot take): halvx_error_query reads it.
 *
 * @anchor status_instrument_only **Instrument only:** functions without a simulated answer give
 * HALVX_ERROR_NOT_INITIALIZED ("A connection to the instrument has not been established.") in
 * a simulated session.
 *
 * @anchor status_enum **Enumerated values:** on an instrument a value outside the function's
 * list has no command and gives HALVX_ERROR_INVALID_VALUE naming it; nothing is sent. A simulated
 * session keeps any value.
 */
/** @defgroup output Output
 * The output's set points (voltage level, current limit), switching it on and off, its
 * power-on state, the largest settings the model allows, and the output's name. Ranges per model:
 * @ref model_ratings.
 */
/** @defgroup measurement Measurement
 * Voltage and current measured at the output. Instrument only: a simulated session has no
 * readings (halvx_MeasureAll reads 0 V and 0 A there).
 */
/** @defgroup protection Protection
 * Over-voltage (OVP) and over-current (OCP) protection, the communication watchdog, and clearing a
 * tripped protection. A trip switches the output off and sets a questionable status bit
 * (@ref status_bits); the output stays off until the protection is cleared.
 */
/** @defgroup trigger Transient trigger
 * The triggered voltage level and current limit, applied when the transient trigger system,
 * armed by halvx_Initiate, is triggered: at once with the immediate source, or by
 * halvx_SendSoftwareTrigger with the software (bus) source. halvx_Abort disarms it.
 */
/** @defgroup status Status registers
 * The instrument's SCPI operation and questionable registers (16 bits: condition, event,
 * enable), its IEEE 488.2 standard event and status byte registers (8 bits), clearing and
 * presetting them. The bits are listed in @ref status_bits. The output's own functions
 * (channel name first) read the same registers as the instrument-wide ones.
 */
/** @defgroup memory Preset memories
 * The supply's three preset memories (1 to 3), each holding a current limit, a voltage level, an
 * OCP and an OVP setting: save, recall, preview, and the recall confirmation setting.
 */
/** @defgroup system System
 * External analog control and status signals, start-up and wiring configuration, and raw
 * (direct) I/O with the instrument.
 */
/** @defgroup external External control
 * @ingroup system
 * Control of the output by external analog signals, and the polarity of the status signals
 * the supply drives. Kept by the driver in simulation.
 */
/** @defgroup configure Configuration
 * @ingroup system
 * The start-up priority, remote sensing and the master/parallel/series operation of several
 * supplies. Kept by the driver in simulation.
 */
/** @defgroup directio Direct I/O
 * @ingroup system
 * Bytes written to and read from the instrument as they are, for commands the driver does not
 * wrap. Not in simulation: HALVX_ERROR_IO_GENERAL "Direct I/O operations are not available in
 * simulation mode."; HALVX_ATTR_SYSTEM_IO_TIMEOUT is the time-out they use.
 */
/** @defgroup utility Utility
 * Reset, self-test, revision query, disabling the output stage, the attribute cache and the
 * coercion and interchange records.
 */
/** @defgroup attributes Attributes
 * Every setting as a numbered attribute, read and written by type. The type and access follow
 * each ID ("R" read-only, "RW" read and write); attributes marked "channel" take a channel name,
 * the others ignore it, even a malformed one. The instrument-specific attributes also have
 * functions of their own (halvx_GetOvp ...), which are these functions with the ID filled in.
 */
/** @defgroup values Attribute and parameter values
 * The values of the enumerated attributes and parameters.
 */
/** @defgroup types Types
 * The IVI-C types of the interface.
 */

/* ---- Types --------------------------------------------------------------------------------- */
/** @addtogroup types
 * @{ */

/* The tables from here to "clang-format on" keep their aligned columns as written. */
/* clang-format off */
typedef uint32_t ViSession;        /**< Session handle; 0 (VI_NULL) is no session. */
typedef int32_t ViStatus;          /**< Status: 0 success, negative error, positive warning or size. */
typedef uint16_t ViBoolean;        /**< Boolean: VI_TRUE or VI_FALSE; any value but 0 reads as true. */
typedef int16_t ViInt16;           /**< 16-bit signed integer. */
typedef int32_t ViInt32;           /**< 32-bit signed integer. */
typedef int64_t ViInt64;           /**< 64-bit signed integer. */
typedef uint32_t ViUInt32;         /**< 32-bit unsigned integer. */
typedef double ViReal64;           /**< Double-precision real: volts, amperes, seconds. */
typedef char ViChar;               /**< One byte of UTF-8 text. */
typedef uint8_t ViByte;            /**< One byte of raw data. */
typedef ViChar* ViString;          /**< NUL-terminated text the callee may write. */
typedef const ViChar* ViConstString; /**< NUL-terminated text the callee only reads. */
typedef const ViChar* ViRsrc;      /**< A VISA resource name or a logical name of the configuration store. */
typedef ViUInt32 ViAttr;           /**< Attribute ID. */
typedef ViByte* ViBuf;             /**< Buffer of raw bytes the callee writes. */
typedef const ViByte* ViConstBuf;  /**< Buffer of raw bytes the callee only reads. */

#define VI_TRUE ((ViBoolean)1)     /**< Boolean true. */
#define VI_FALSE ((ViBoolean)0)    /**< Boolean false. */
#define VI_NULL 0                  /**< Null pointer, or no session. */
#define VI_SUCCESS ((ViStatus)0)   /**< The call succeeded. */

/** @} */

/* ---- Status codes -------------------------------------------------------------------------- */
/** @addtogroup errors
 * @{ */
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

#define HALVX_ERROR_IO_GENERAL ((ViStatus)0xBFFA4214u)      /**< I/O error: a resource that cannot be opened, direct I/O in simulation, a reply longer than MaxReplySize. */
#define HALVX_ERROR_IO_TIMEOUT ((ViStatus)0xBFFA4215u)      /**< I/O time-out of the open (connect or name look-up). */
#define HALVX_ERROR_MODEL_NOT_SUPPORTED ((ViStatus)0xBFFA4216u) /**< The instrument model does not support the feature. */
#define HALVX_ERROR_CANNOT_RECOVER ((ViStatus)0xBFFA0000u)  /**< Failure the driver cannot recover from; also unlocking a lock the thread does not hold. */
#define HALVX_ERROR_INSTRUMENT_STATUS ((ViStatus)0xBFFA0001u) /**< The instrument reports an error (QueryInstrStatus on): read it with halvx_error_query. */
#define HALVX_ERROR_CANNOT_OPEN_FILE ((ViStatus)0xBFFA0002u) /**< A file cannot be opened, e.g. the trace file. */
#define HALVX_ERROR_READING_FILE ((ViStatus)0xBFFA0003u)    /**< Error reading a file. */
#define HALVX_ERROR_WRITING_FILE ((ViStatus)0xBFFA0004u)    /**< Error writing a file. */
#define HALVX_ERROR_INVALID_PATHNAME ((ViStatus)0xBFFA000Bu) /**< The path name is invalid. */
#define HALVX_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000Cu) /**< No attribute has that ID. */
#define HALVX_ERROR_ATTR_NOT_WRITABLE ((ViStatus)0xBFFA000Du) /**< The attribute is read-only. */
#define HALVX_ERROR_ATTR_NOT_READABLE ((ViStatus)0xBFFA000Eu) /**< The attribute is write-only. */
#define HALVX_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010u)   /**< A value the function does not take (memory number, index, enumerated value, count). */
#define HALVX_ERROR_FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011u) /**< The driver does not offer the function. */
#define HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012u) /**< The driver does not offer the attribute on an instrument. */
#define HALVX_ERROR_VALUE_NOT_SUPPORTED ((ViStatus)0xBFFA0013u) /**< The driver does not offer the enumerated value passed. */
#define HALVX_ERROR_TYPES_DO_NOT_MATCH ((ViStatus)0xBFFA0015u) /**< An attribute function of another type than the attribute's. */
#define HALVX_ERROR_NOT_INITIALIZED ((ViStatus)0xBFFA001Du) /**< No connection to an instrument: an instrument-only function in simulation. */
#define HALVX_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020u) /**< Unknown channel name. */
#define HALVX_ERROR_TOO_MANY_OPEN_FILES ((ViStatus)0xBFFA0023u) /**< Too many files are open. */
#define HALVX_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)0xBFFA0044u) /**< A channel name is required. */
#define HALVX_ERROR_MISSING_OPTION_NAME ((ViStatus)0xBFFA0049u) /**< The option string is missing an option name. */
#define HALVX_ERROR_MISSING_OPTION_VALUE ((ViStatus)0xBFFA004Au) /**< The option string is missing an option value. */
#define HALVX_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004Bu) /**< An option name the driver does not know. */
#define HALVX_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004Cu) /**< An option value the driver does not take (a boolean that is none, IoTimeout out of range, ...). */
#define HALVX_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056u)   /**< Memory could not be allocated. */
#define HALVX_ERROR_OPERATION_PENDING ((ViStatus)0xBFFA0057u) /**< An operation is in progress. */
#define HALVX_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058u)    /**< A required pointer is VI_NULL; the text names the parameter. */
#define HALVX_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059u) /**< The instrument's reply is not what the command answers. */
#define HALVX_ERROR_FILE_NOT_FOUND ((ViStatus)0xBFFA005Bu)  /**< File not found. */
#define HALVX_ERROR_INVALID_FILE_FORMAT ((ViStatus)0xBFFA005Cu) /**< A file's format is invalid. */
#define HALVX_ERROR_STATUS_NOT_AVAILABLE ((ViStatus)0xBFFA005Du) /**< The instrument status is not available. */
#define HALVX_ERROR_ID_QUERY_FAILED ((ViStatus)0xBFFA005Eu) /**< The identification query failed, or named a model the driver does not support. */
#define HALVX_ERROR_RESET_FAILED ((ViStatus)0xBFFA005Fu)    /**< The reset asked for by the open failed. */
#define HALVX_ERROR_RESOURCE_UNKNOWN ((ViStatus)0xBFFA0060u) /**< Malformed or unsupported resource name, or a logical name the store does not know. */
#define HALVX_ERROR_ALREADY_INITIALIZED ((ViStatus)0xBFFA0061u) /**< The driver is already initialized. */
#define HALVX_ERROR_CANNOT_CHANGE_SIMULATION_STATE ((ViStatus)0xBFFA0062u) /**< Simulation cannot be switched on or off in an open session. */
#define HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR ((ViStatus)0xBFFA0063u) /**< Channel name with paths of different depth. */
#define HALVX_ERROR_INVALID_RANGE_IN_SELECTOR ((ViStatus)0xBFFA0064u) /**< Channel name with an invalid range. */
#define HALVX_ERROR_UNKNOWN_NAME_IN_SELECTOR ((ViStatus)0xBFFA0065u) /**< Unknown name in a channel name. */
#define HALVX_ERROR_BADLY_FORMED_SELECTOR ((ViStatus)0xBFFA0066u) /**< Malformed channel name, a repeated name, or a range where one output is read. */
#define HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER ((ViStatus)0xBFFA0067u) /**< No output of that name. */
#define HALVX_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190u) /**< The handle is not an open session. */
#define HALVX_ERROR_TRIGGER_NOT_SOFTWARE ((ViStatus)0xBFFA1001u) /**< The trigger source is not the software trigger. */
/** Any other failure of the driver object (no text of its own). */
#define HALVX_ERROR_FAILURE ((ViStatus)0x80000000u)

/* Statuses of the VISA layer that I/O failures keep (any other 0xBFFFxxxx status is VISA's too). */
#define HALVX_VISA_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000Fu)  /* locked by another session */
#define HALVX_VISA_ERROR_TMO ((ViStatus)0xBFFF0015u)          /* time-out */
#define HALVX_VISA_ERROR_INP_PROT_VIOL ((ViStatus)0xBFFF0037u) /* protocol violation in the data read */
#define HALVX_VISA_ERROR_IO ((ViStatus)0xBFFF003Eu)           /* I/O error, e.g. the peer closed the connection */
#define HALVX_VISA_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067u)    /* operation not offered by the transport */
#define HALVX_VISA_ERROR_ASRL_PARITY ((ViStatus)0xBFFF006Au)  /* serial parity error */
#define HALVX_VISA_ERROR_ASRL_FRAMING ((ViStatus)0xBFFF006Bu) /* serial framing error */
#define HALVX_VISA_ERROR_ASRL_OVERRUN ((ViStatus)0xBFFF006Cu) /* serial overrun */
#define HALVX_VISA_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6u)    /* connection lost */

#define HALVX_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)      /**< Warning: the instrument does not support the ID query. */
#define HALVX_WARN_NSUP_RESET ((ViStatus)0x3FFA0066)         /**< Warning: the instrument does not support reset. */
#define HALVX_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFA0067)     /**< Warning: the instrument does not support self-test. */
#define HALVX_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFA0068)   /**< Warning: the instrument does not support the error query. */
#define HALVX_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFA0069)     /**< Warning: the instrument does not support the firmware revision query. */

/** @} */

/** @addtogroup attributes
 * @{ */

/* ---- Attribute IDs ------------------------------------------------------------------------- */
/* Type and access follow each ID; "channel" attributes take a channel name, others ignore it. */

/* Generated from idl/halvex.idl by idl/gen_idl.py: do not edit down to the end marker. */
#define IVI_ATTR_RANGE_CHECK 1050002u                               /* ViBoolean, RW */
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS 1050003u                   /* ViBoolean, RW */
#define IVI_ATTR_CACHE 1050004u                                     /* ViBoolean, RW */
#define IVI_ATTR_SIMULATE 1050005u                                  /* ViBoolean, RW */
#define IVI_ATTR_RECORD_COERCIONS 1050006u                          /* ViBoolean, RW */
#define IVI_ATTR_DRIVER_SETUP 1050007u                              /* ViString, R */
#define IVI_ATTR_INTERCHANGE_CHECK 1050021u                         /* ViBoolean, RW */
#define IVI_ATTR_CHANNEL_COUNT 1050203u                             /* ViInt32, R */
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX 1050302u                    /* ViString, R, any session */
#define IVI_ATTR_IO_RESOURCE_DESCRIPTOR 1050304u                    /* ViString, R */
#define IVI_ATTR_LOGICAL_NAME 1050305u                              /* ViString, R */
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327u               /* ViString, R, session may be 0 */
#define IVI_ATTR_GROUP_CAPABILITIES 1050401u                        /* ViString, R, session may be 0 */
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510u              /* ViString, R */
#define IVI_ATTR_INSTRUMENT_MANUFACTURER 1050511u                   /* ViString, R */
#define IVI_ATTR_INSTRUMENT_MODEL 1050512u                          /* ViString, R */
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR 1050513u                    /* ViString, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514u               /* ViString, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515u  /* ViInt32, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516u  /* ViInt32, R, session may be 0 */
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION 1050551u                  /* ViString, R, session may be 0 */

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
/* End of the lines generated from idl/halvex.idl. */

/** @} */

/* ---- Attribute and parameter values -------------------------------------------------------- */
/** @addtogroup values
 * @{ */

/* IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, halvx_ConfigureCurrentLimit */
#define IVIDCPWR_VAL_CURRENT_REGULATE 0          /**< The output regulates its current at the limit (constant current). */
#define IVIDCPWR_VAL_CURRENT_TRIP 1              /**< The output switches off at the limit: not offered by these supplies. */
/* halvx_ConfigureOutputRange */
#define IVIDCPWR_VAL_RANGE_CURRENT 0             /**< Range chosen by current: not offered (one output range). */
#define IVIDCPWR_VAL_RANGE_VOLTAGE 1             /**< Range chosen by voltage: not offered (one output range). */
/* halvx_QueryOutputState */
#define IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE 0   /**< Output state: constant voltage. */
#define IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT 1   /**< Output state: constant current. */
#define IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE 2       /**< Output state: over-voltage protection tripped. */
#define IVIDCPWR_VAL_OUTPUT_OVER_CURRENT 3       /**< Output state: over-current protection tripped. */
#define IVIDCPWR_VAL_OUTPUT_UNREGULATED 4        /**< Output state: unregulated. */
/* halvx_Measure */
#define IVIDCPWR_VAL_MEASURE_CURRENT 0           /**< Measure the output current (A). */
#define IVIDCPWR_VAL_MEASURE_VOLTAGE 1           /**< Measure the output voltage (V). */
/* IVIDCPWR_ATTR_TRIGGER_SOURCE, halvx_ConfigureTriggerSource */
#define IVIDCPWR_VAL_TRIG_IMMEDIATE 0            /**< Trigger source: immediate, as soon as the trigger system is armed. */
#define IVIDCPWR_VAL_TRIG_EXTERNAL 1             /**< Trigger source: external input (not offered). */
#define IVIDCPWR_VAL_SOFTWARE_TRIG 2             /**< Trigger source: software (bus) trigger, halvx_SendSoftwareTrigger. */
#define IVIDCPWR_VAL_TRIG_TTL0 3                 /**< Trigger source: TTL line 0 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL1 4                 /**< Trigger source: TTL line 1 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL2 5                 /**< Trigger source: TTL line 2 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL3 6                 /**< Trigger source: TTL line 3 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL4 7                 /**< Trigger source: TTL line 4 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL5 8                 /**< Trigger source: TTL line 5 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL6 9                 /**< Trigger source: TTL line 6 (not offered). */
#define IVIDCPWR_VAL_TRIG_TTL7 10                /**< Trigger source: TTL line 7 (not offered). */
#define IVIDCPWR_VAL_TRIG_ECL0 11                /**< Trigger source: ECL line 0 (not offered). */
#define IVIDCPWR_VAL_TRIG_ECL1 12                /**< Trigger source: ECL line 1 (not offered). */
#define IVIDCPWR_VAL_TRIG_PXI_STAR 13            /**< Trigger source: PXI star (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_0 14              /**< Trigger source: RTSI line 0 (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_1 15              /**< Trigger source: RTSI line 1 (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_2 16              /**< Trigger source: RTSI line 2 (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_3 17              /**< Trigger source: RTSI line 3 (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_4 18              /**< Trigger source: RTSI line 4 (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_5 19              /**< Trigger source: RTSI line 5 (not offered). */
#define IVIDCPWR_VAL_TRIG_RTSI_6 20              /**< Trigger source: RTSI line 6 (not offered). */

/* HALVX_ATTR_OUTPUT_TRIGGER_SOURCE */
#define HALVX_VAL_TRIGGER_SOURCE_IMMEDIATE 0     /**< Trigger source: immediate (SCPI IMM). */
#define HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC 2  /**< Trigger source: software (bus) trigger (SCPI BUS). */
/* halvx_Measure2 */
#define HALVX_VAL_MEASUREMENT_TYPE_CURRENT 0     /**< Measure the output current (A). */
#define HALVX_VAL_MEASUREMENT_TYPE_VOLTAGE 1     /**< Measure the output voltage (V). */
/* HALVX_ATTR_OUTPUT_PON_STATE */
#define HALVX_VAL_PON_STATE_SAFE 0               /**< At power-on the output is off (SCPI SAFE). */
#define HALVX_VAL_PON_STATE_AUTO 1               /**< At power-on the output is as it was at power-off (SCPI AUTO). */
#define HALVX_VAL_PON_STATE_FORCE 2              /**< At power-on the output is on (SCPI FORC). */
/* HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY */
#define HALVX_VAL_STARTUP_PRIORITY_CV 0          /**< The output starts in constant voltage (SCPI CV). */
#define HALVX_VAL_STARTUP_PRIORITY_CC 1          /**< The output starts in constant current (SCPI CC). */
/* HALVX_ATTR_CONFIGURE_ONE_CONTROL */
#define HALVX_VAL_ONE_CONTROL_MASTER 0           /**< The supply works alone or as master (SCPI MAST). */
#define HALVX_VAL_ONE_CONTROL_PARALLEL 1         /**< The supply follows a master in parallel (SCPI PARA). */
#define HALVX_VAL_ONE_CONTROL_SERIES 2           /**< The supply follows a master in series (SCPI SERI). */
/* HALVX_ATTR_EXTERNAL_*_STATUS_POLARITY */
#define HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE 0 /**< The status signal is active low (SCPI NEG). */
#define HALVX_VAL_STATUS_LEVEL_POLARITY_POSITIVE 1 /**< The status signal is active high (SCPI POS). */
/* HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC */
#define HALVX_VAL_EXTERNAL_LOGIC_LOW 0           /**< The external output control is active low (SCPI LOW). */
#define HALVX_VAL_EXTERNAL_LOGIC_HIGH 1          /**< The external output control is active high (SCPI HIGH). */
/* HALVX_ATTR_EXTERNAL_CC_CONTROL, HALVX_ATTR_EXTERNAL_CV_CONTROL */
#define HALVX_VAL_EXTERNAL_SOURCE_NONE 0         /**< Set from the panel or the interface, not externally (SCPI NONE). */
#define HALVX_VAL_EXTERNAL_SOURCE_VOLTAGE 1      /**< Set by an external voltage (SCPI VOLT). */
#define HALVX_VAL_EXTERNAL_SOURCE_RESISTANCE_P 2 /**< Set by an external resistance, rising with it (SCPI RESP). */
#define HALVX_VAL_EXTERNAL_SOURCE_RESISTANCE_N 3 /**< Set by an external resistance, falling with it (SCPI RESN). */
/* clang-format on */

/** @} */

#ifndef HALVX_EXPORT_C
/** Marks the exported functions (default symbol visibility of the shared library). */
#define HALVX_EXPORT_C __attribute__((visibility("default")))
#endif

/* ---- Sessions ------------------------------------------------------------------------------ */
/** @addtogroup session
 * @{ */

/** Opens a session: halvx_InitWithOptions with the option string "".
 * @param resourceName VISA resource ("TCPIP0::192.168.1.20::5025::SOCKET",
 *        "TCPIP0::host::inst0::INSTR", "ASRL/dev/ttyUSB0::INSTR") or a logical name of the
 *        configuration store.
 * @param idQuery VI_TRUE: ask the instrument who it is (*IDN?) and refuse a model other than the
 *        HLX-110 to HLX-160.
 * @param reset VI_TRUE: reset the instrument once it is open (as halvx_reset).
 * @param[out] vi Receives the new session's handle; 0 when the open fails.
 * @return As halvx_InitWithOptions; HALVX_ERROR_NULL_POINTER (vi is VI_NULL). Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi);
/** Opens a session on a supply, or a simulated one, with options.
 *
 * The option string holds "Name=Value" pairs separated by commas, names in any letter case:
 * Simulate, Cache, RangeCheck, QueryInstrStatus, RecordCoercions (booleans: true, false, 1, 0,
 * VI_TRUE, VI_FALSE; InterchangeCheck only false), IoTimeout (milliseconds, 1 to 2147483647: the
 * time-out of the open, connect and name look-up included, and the session's first I/O time-out;
 * 2000 ms without it), and DriverSetup=..., which takes the rest of the string: Model (the model
 * a simulated session reports, HLX-120 without it), Trace and TraceName (a record of every call
 * in TraceName.xml), MaxReplySize (bytes, 1 to 2147483647), IoTimeout (an IoTimeout before
 * DriverSetup wins over one inside it). With QueryInstrStatus on, every command is followed by a
 * look at the instrument's error status, so that a refused value fails the call that sent it.
 * Settings of a logical name's session in the configuration store apply first; the option string
 * overrides them.
 * @param resourceName VISA resource ("TCPIP0::192.168.1.20::5025::SOCKET",
 *        "TCPIP0::host::inst0::INSTR", "ASRL/dev/ttyUSB0::INSTR") or a logical name of the
 *        configuration store; not used in simulation.
 * @param idQuery VI_TRUE: ask the instrument who it is (*IDN?; in simulation the DriverSetup
 *        Model) and refuse a model other than the HLX-110 to HLX-160.
 * @param reset VI_TRUE: reset the instrument once it is open (as halvx_reset).
 * @param optionString Options as above; "" or VI_NULL for none.
 * @param[out] vi Receives the new session's handle; 0 when the open fails.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (vi is VI_NULL; nothing is stored);
 *         HALVX_ERROR_RESOURCE_UNKNOWN (malformed name, an interface the driver does not offer, a
 *         logical name the store does not know); HALVX_ERROR_IO_GENERAL (the resource cannot be
 *         opened: refused, not found, no VXI-11 server); HALVX_ERROR_IO_TIMEOUT (no answer within
 *         the open's time-out); HALVX_ERROR_BAD_OPTION_VALUE (an option value it does not take);
 *         HALVX_ERROR_ID_QUERY_FAILED (a model it does not support); HALVX_ERROR_RESET_FAILED;
 *         HALVX_ERROR_CANNOT_OPEN_FILE (the trace file); HALVX_ERROR_OUT_OF_MEMORY;
 *         HALVX_ERROR_FAILURE; the @ref status_io "I/O statuses" of the first exchanges. A failure
 *         leaves its description as the calling thread's error (halvx_GetError with VI_NULL).
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                              ViConstString optionString, ViSession* vi);
/** Closes the instrument connection and frees the session. Waits for calls in flight on other
 * threads; the handle is invalid afterwards, also when the close fails.
 * @param vi Session to close.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_SESSION_HANDLE (not an open session, e.g. closed
 *         already); the @ref status_session "session statuses". A failure's description is left
 *         as the calling thread's error. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_close(ViSession vi);
/** Takes the session's lock for a sequence of calls, so that calls from other threads wait
 * until halvx_UnlockSession. The lock is recursive: each lock needs its unlock. Waits while
 * another thread holds it.
 * @param vi Session.
 * @param[in,out] callerHasLock VI_NULL, or a flag: while it is VI_TRUE nothing is done, and it
 *        is set to VI_TRUE once locked (so a sequence locks once however often it is called).
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_SESSION_HANDLE. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_LockSession(ViSession vi, ViBoolean* callerHasLock);
/** Releases one level of the session's lock taken by halvx_LockSession on this thread.
 * @param vi Session.
 * @param[in,out] callerHasLock VI_NULL, or a flag: while it is VI_FALSE nothing is done, and it
 *        is set to VI_FALSE once unlocked.
 * @return VI_SUCCESS; HALVX_ERROR_CANNOT_RECOVER (the thread does not hold the lock; no text);
 *         HALVX_ERROR_INVALID_SESSION_HANDLE. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_UnlockSession(ViSession vi, ViBoolean* callerHasLock);

/** @} */

/* ---- Errors -------------------------------------------------------------------------------- */
/** @addtogroup errors
 * @{ */

/** Reads the last error of a session, or of the calling thread: its status and its
 * description. Reading does not clear it (halvx_ClearError does); a call that succeeds leaves it
 * as it was.
 * @param vi Session; VI_NULL for the calling thread's error (failed opens, invalid handles).
 * @param[out] errorCode Receives the status; 0 when there is no error.
 * @param bufferSize Size of description in bytes (buffer rule of this header).
 * @param[out] description Receives the description; VI_NULL to ask for the size needed.
 * @return VI_SUCCESS; the size needed when the description does not fit (buffer rule);
 *         HALVX_ERROR_NULL_POINTER (errorCode is VI_NULL); HALVX_ERROR_INVALID_SESSION_HANDLE.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[]);
/** Clears the last error of a session, or of the calling thread.
 * @param vi Session; VI_NULL for the calling thread's error.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_SESSION_HANDLE. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ClearError(ViSession vi);
/** The fixed text of a status code, with its "%1" placeholders unfilled ("Success." for 0). For a
 * VISA status (0xBFFFxxxx) the VISA layer's description, e.g. "Timeout expired before the
 * operation completed"; a code without text gives "".
 * @param vi Not used; may be VI_NULL.
 * @param errorCode The status to describe.
 * @param[out] errorMessage Buffer of 256 bytes; VI_NULL to ask for the size needed.
 * @return VI_SUCCESS; the size needed when errorMessage is VI_NULL. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[]);
/** Reads (and removes) the oldest entry of the instrument's error queue (SCPI SYST:ERR?): its
 * SCPI error number and text, without quotes; 0 and "No error" when the queue is empty. In
 * simulation 0 and "No error.".
 * @param vi Session.
 * @param[out] errorCode Receives the SCPI error number (negative for standard errors, e.g. -222
 *        for a value out of range).
 * @param[out] errorMessage Buffer of 256 bytes for the text; VI_NULL: not copied.
 * @return VI_SUCCESS; the size the text needs when errorMessage is VI_NULL;
 *         HALVX_ERROR_NULL_POINTER (errorCode is VI_NULL); HALVX_ERROR_UNEXPECTED_RESPONSE (the
 *         reply is no error entry); the @ref status_io "I/O" and @ref status_session "session"
 *         statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]);

/** @} */

/* ---- Output -------------------------------------------------------------------------------- */
/** @addtogroup output
 * @{ */

/** Sets the voltage level of the output (SCPI VOLT). In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param level Voltage level in volts (V), 0 V to the model's rated voltage (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the level is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 level);
/** Sets the current limit at which the output regulates its current (SCPI CURR). Only the
 * regulating behavior is offered: the output turns to constant current at the limit. In
 * simulation the driver keeps the limit.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param behavior IVIDCPWR_VAL_CURRENT_REGULATE.
 * @param limit Current limit in amperes (A), 0 A to the model's rated current
 *        (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_VALUE_NOT_SUPPORTED (any other behavior, IVIDCPWR_VAL_CURRENT_TRIP
 *         included, naming the value, 'Behavior' and the function; nothing changes);
 *         HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the limit is outside the model's
 *         range); the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureCurrentLimit(ViSession vi, ViConstString channelName, ViInt32 behavior,
                                                    ViReal64 limit);
/** Switches the output on or off (SCPI OUTP). The output stays off while a protection is tripped
 * (halvx_ResetOutputProtection clears it). In simulation the driver keeps the state.
 * @param vi Session.
 * @param channelName Output(s) to switch: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param enabled VI_TRUE on, VI_FALSE off (any value but 0 is on).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the supply refuses,
 *         e.g. on while a protection is tripped); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled);
/** Not offered: the supplies have one output range. Every call fails and changes nothing.
 * @param vi Session.
 * @param channelName Output(s): "" or VI_NULL for the only output, or a channel name.
 * @param rangeType IVIDCPWR_VAL_RANGE_CURRENT or IVIDCPWR_VAL_RANGE_VOLTAGE; neither is offered.
 * @param range The range asked for, in amperes (A) or volts (V); not used.
 * @return HALVX_ERROR_VALUE_NOT_SUPPORTED naming the value, 'RangeType' and the function; the
 *         @ref status_channel "channel-name" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureOutputRange(ViSession vi, ViConstString channelName, ViInt32 rangeType,
                                                   ViReal64 range);
/** Not offered for any state: the output's regulation state is in the operation condition
 * register (halvx_GetCondition, @ref status_bits) and its protection state in the questionable
 * one (halvx_GetProperty5).
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param outputState An IVIDCPWR_VAL_OUTPUT_* value; none is offered.
 * @param[out] inState Left as it was.
 * @return HALVX_ERROR_FUNCTION_NOT_SUPPORTED naming the function; HALVX_ERROR_NULL_POINTER
 *         (inState is VI_NULL); the @ref status_channel "channel-name" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_QueryOutputState(ViSession vi, ViConstString channelName, ViInt32 outputState,
                                               ViBoolean* inState);
/** The largest current limit the instrument accepts (SCPI CURR? MAX): the model's rated current
 * (@ref model_ratings), whatever the voltage level. Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param voltageLevel A voltage level in volts (V); the limit does not depend on it, and it is
 *        not sent.
 * @param[out] maxCurrentLimit Receives the largest current limit in amperes (A).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (maxCurrentLimit is VI_NULL);
 *         HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation"); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_QueryMaxCurrentLimit(ViSession vi, ViConstString channelName, ViReal64 voltageLevel,
                                                   ViReal64* maxCurrentLimit);
/** The largest voltage level the instrument accepts (SCPI VOLT? MAX): the model's rated voltage
 * (@ref model_ratings), whatever the current limit. Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param currentLimit A current limit in amperes (A); the level does not depend on it, and it is
 *        not sent.
 * @param[out] maxVoltageLevel Receives the largest voltage level in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (maxVoltageLevel is VI_NULL);
 *         HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation"); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_QueryMaxVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 currentLimit,
                                                   ViReal64* maxVoltageLevel);
/** The largest current limit of the model (SCPI CURR? MAX; @ref model_ratings). Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the largest current limit in amperes (A).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_QueryCurrentLimitMax(ViSession vi, ViConstString channelName, ViReal64* val);
/** The largest voltage level of the model (SCPI VOLT? MAX; @ref model_ratings). Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the largest voltage level in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_QueryVoltageLevelMax(ViSession vi, ViConstString channelName, ViReal64* val);
/** The name of an output by its index: "OutputChannel1" for index 1 (the supplies have one).
 * @param vi Session.
 * @param index One-based index, 1 to IVI_ATTR_CHANNEL_COUNT (1).
 * @param bufferSize Size of name in bytes (buffer rule of this header).
 * @param[out] name Receives the name; VI_NULL to ask for the size needed.
 * @return VI_SUCCESS; the size needed when the name does not fit (buffer rule);
 *         HALVX_ERROR_INVALID_VALUE (index outside 1 to the count); the
 *         @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]);

/** Reads the voltage level (HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, SCPI VOLT?). In simulation the kept
 * level, 0 V before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the voltage level in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the voltage level (HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, SCPI VOLT). In simulation the driver
 * keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Voltage level in volts (V), 0 V to the model's rated voltage (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the level is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64 val);
/** Reads the current limit (HALVX_ATTR_OUTPUT_CURRENT_LIMIT, SCPI CURR?). In simulation the kept
 * limit, 0 A before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the current limit in amperes (A).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the current limit (HALVX_ATTR_OUTPUT_CURRENT_LIMIT, SCPI CURR): the output regulates its
 * current there (constant current). In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Current limit in amperes (A), 0 A to the model's rated current (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the limit is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64 val);
/** Reads whether the output is on (HALVX_ATTR_OUTPUT_ENABLED, SCPI OUTP?). In simulation the kept
 * state, VI_TRUE before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives VI_TRUE (on) or VI_FALSE (off).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEnabled(ViSession vi, ViConstString channelName, ViBoolean* val);
/** Switches the output on or off (HALVX_ATTR_OUTPUT_ENABLED, SCPI OUTP), as
 * halvx_ConfigureOutputEnabled. In simulation the driver keeps the state.
 * @param vi Session.
 * @param channelName Output(s) to switch: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val VI_TRUE on, VI_FALSE off (any value but 0 is on).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the supply refuses,
 *         e.g. on while a protection is tripped); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetEnabled(ViSession vi, ViConstString channelName, ViBoolean val);
/** Reads the state of the output after the supply is switched on (HALVX_ATTR_OUTPUT_PON_STATE,
 * SCPI OUTP:PON?). Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives HALVX_VAL_PON_STATE_SAFE, _AUTO or _FORCE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetPonState2(ViSession vi, ViConstString channelName, ViInt32* val);
/** Sets the state of the output after the supply is switched on (HALVX_ATTR_OUTPUT_PON_STATE,
 * SCPI OUTP:PON). Instrument only.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val HALVX_VAL_PON_STATE_SAFE (off), HALVX_VAL_PON_STATE_AUTO (as at power-off) or
 *        HALVX_VAL_PON_STATE_FORCE (on).
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value");
 *         HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation"); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetPonState2(ViSession vi, ViConstString channelName, ViInt32 val);

/** @} */

/* ---- Measurement --------------------------------------------------------------------------- */
/** @addtogroup measurement
 * @{ */

/** Measures the output current or voltage (SCPI MEAS:CURR? or MEAS:VOLT?). Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param measurementType IVIDCPWR_VAL_MEASURE_CURRENT or IVIDCPWR_VAL_MEASURE_VOLTAGE.
 * @param[out] measurement Receives the current in amperes (A) or the voltage in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (measurement is VI_NULL);
 *         HALVX_ERROR_INVALID_VALUE (@ref status_enum "another measurementType");
 *         HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation"); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Measure(ViSession vi, ViConstString channelName, ViInt32 measurementType,
                                      ViReal64* measurement);
/** Measures the output current or voltage, as halvx_Measure with the instrument's own values
 * (SCPI MEAS:CURR? or MEAS:VOLT?). Instrument only.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param measurementType HALVX_VAL_MEASUREMENT_TYPE_CURRENT or HALVX_VAL_MEASUREMENT_TYPE_VOLTAGE.
 * @param[out] val Receives the current in amperes (A) or the voltage in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); HALVX_ERROR_INVALID_VALUE
 *         (@ref status_enum "another measurementType"); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Measure2(ViSession vi, ViConstString channelName, ViInt32 measurementType, ViReal64* val);
/** Measures current and voltage in one exchange (SCPI MEAS:CURR?;VOLT?), so both describe the
 * same moment. In simulation both are 0.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] current Receives the current in amperes (A).
 * @param[out] voltage Receives the voltage in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (current, tested first, or voltage is VI_NULL);
 *         the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_MeasureAll(ViSession vi, ViConstString channelName, ViReal64* current, ViReal64* voltage);

/** @} */

/* ---- Protection ---------------------------------------------------------------------------- */
/** @addtogroup protection
 * @{ */

/** Not offered: OVP is always on; set its limit with halvx_SetOvp. Every call fails and changes
 * nothing.
 * @param vi Session.
 * @param channelName Output(s): "" or VI_NULL for the only output, or a channel name.
 * @param enabled Whether OVP should be on; not used.
 * @param limit OVP limit in volts (V); not used.
 * @return HALVX_ERROR_FUNCTION_NOT_SUPPORTED naming the function; the
 *         @ref status_channel "channel-name" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureOVP(ViSession vi, ViConstString channelName, ViBoolean enabled, ViReal64 limit);
/** Clears a tripped over-voltage, over-current or watchdog protection (SCPI OUTP:PROT:CLE), so
 * that the output can be switched on again. Instrument only.
 * @param vi Session.
 * @param channelName Output(s) to clear: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ResetOutputProtection(ViSession vi, ViConstString channelName);
/** Clears a tripped protection, as halvx_ResetOutputProtection (SCPI OUTP:PROT:CLE). Instrument
 * only.
 * @param vi Session.
 * @param channelName Output(s) to clear: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ResetOutputProtection2(ViSession vi, ViConstString channelName);
/** Reads the over-voltage protection limit (HALVX_ATTR_OUTPUT_OVP, SCPI VOLT:PROT?). In simulation
 * the kept limit, 0 V before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the OVP limit in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetOvp(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the over-voltage protection limit (HALVX_ATTR_OUTPUT_OVP, SCPI VOLT:PROT): above it the
 * output trips off. In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val OVP limit in volts (V), 0 V to the model's OVP maximum (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the limit is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetOvp(ViSession vi, ViConstString channelName, ViReal64 val);
/** Reads the over-current protection limit (HALVX_ATTR_OUTPUT_OCP, SCPI CURR:PROT?). In simulation
 * the kept limit, 0 A before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the OCP limit in amperes (A).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetOcp(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the over-current protection limit (HALVX_ATTR_OUTPUT_OCP, SCPI CURR:PROT): above it the
 * output trips off. In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val OCP limit in amperes (A), 0 A to the model's OCP maximum (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the limit is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetOcp(ViSession vi, ViConstString channelName, ViReal64 val);
/** Reads the communication watchdog delay (HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY, SCPI
 * OUTP:PROT:WDOG?). In simulation the kept delay, 0 s before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the delay in seconds (s); 0 is off.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetWatchDogDelay(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the communication watchdog (HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY, SCPI OUTP:PROT:WDOG): when
 * no message arrives for that long, the supply switches the output off and sets the questionable
 * WDOG bit (@ref status_bits). To clear such an alarm set 0, then clear the protection
 * (halvx_ResetOutputProtection). In simulation the driver keeps the delay.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Delay in seconds (s): 0 (off), 1, 3, 10, 30, 100, 300, 1000 or 3000. The driver
 *        sends any value; the instrument refuses the others.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and a delay the
 *         instrument refuses); the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetWatchDogDelay(ViSession vi, ViConstString channelName, ViReal64 val);

/** @} */

/* ---- Transient trigger --------------------------------------------------------------------- */
/** @addtogroup trigger
 * @{ */

/** Sets what triggers the transient trigger system (SCPI TRIG:TRAN:SOUR). In simulation the
 * driver keeps any value.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param source IVIDCPWR_VAL_TRIG_IMMEDIATE (IMM) or IVIDCPWR_VAL_SOFTWARE_TRIG (BUS).
 * @return VI_SUCCESS; HALVX_ERROR_VALUE_NOT_SUPPORTED (another IVIDCPWR_VAL_TRIG_* source on an
 *         instrument; nothing is sent); HALVX_ERROR_INVALID_VALUE (a value that is no trigger
 *         source); the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureTriggerSource(ViSession vi, ViConstString channelName, ViInt32 source);
/** Sets the current limit the output takes when the transient trigger fires (SCPI CURR:TRIG).
 * In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param limit Triggered current limit in amperes (A), 0 A to the model's rated current
 *        (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the limit is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureTriggeredCurrentLimit(ViSession vi, ViConstString channelName, ViReal64 limit);
/** Sets the voltage level the output takes when the transient trigger fires (SCPI VOLT:TRIG).
 * In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param level Triggered voltage level in volts (V), 0 V to the model's rated voltage
 *        (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the level is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ConfigureTriggeredVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 level);
/** Returns the transient trigger system to idle (SCPI ABOR), as right after power-on: a pending
 * trigger no longer applies the triggered settings. Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Abort(ViSession vi);
/** Arms the transient trigger system (SCPI INIT:TRAN): with the immediate source the triggered
 * voltage level and current limit apply at once; with the software source the supply waits for
 * halvx_SendSoftwareTrigger (operation bit WTG, @ref status_bits). Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the system waits
 *         for a trigger already); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Initiate(ViSession vi);
/** Triggers the transient trigger system at once (SCPI TRIG:TRAN), whatever the trigger source:
 * the driver does not check it (and never returns HALVX_ERROR_TRIGGER_NOT_SOFTWARE). Armed with
 * halvx_Initiate, the instrument applies the triggered voltage level and current limit; not
 * armed, it queues "Trigger ignored" (-211). Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the system is not
 *         armed); HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SendSoftwareTrigger(ViSession vi);
/** Returns the transient trigger system to idle, as halvx_Abort (SCPI ABOR). Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Abort2(ViSession vi);
/** Arms the transient trigger system, as halvx_Initiate (SCPI INIT:TRAN). Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the system waits
 *         for a trigger already); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Initiate2(ViSession vi);
/** Triggers the transient trigger system, as halvx_SendSoftwareTrigger (SCPI TRIG:TRAN).
 * Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the system is not
 *         armed); HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SendSoftwareTrigger2(ViSession vi);
/** Reads the trigger source (HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, SCPI TRIG:TRAN:SOUR?). In
 * simulation the kept source, HALVX_VAL_TRIGGER_SOURCE_IMMEDIATE before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives HALVX_VAL_TRIGGER_SOURCE_IMMEDIATE or
 *        HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetTriggerSource2(ViSession vi, ViConstString channelName, ViInt32* val);
/** Sets the trigger source (HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, SCPI TRIG:TRAN:SOUR). In simulation
 * the driver keeps any value.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val HALVX_VAL_TRIGGER_SOURCE_IMMEDIATE (IMM) or HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC
 *        (BUS).
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetTriggerSource2(ViSession vi, ViConstString channelName, ViInt32 val);
/** Reads the triggered current limit (HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT, SCPI CURR:TRIG?).
 * In simulation the kept limit, 0 A before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the triggered current limit in amperes (A).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetTriggeredCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the triggered current limit (HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT, SCPI CURR:TRIG),
 * as halvx_ConfigureTriggeredCurrentLimit. In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Triggered current limit in amperes (A), 0 A to the model's rated current
 *        (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the limit is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetTriggeredCurrentLimit2(ViSession vi, ViConstString channelName, ViReal64 val);
/** Reads the triggered voltage level (HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL, SCPI
 * VOLT:TRIG?). In simulation the kept level, 0 V before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the triggered voltage level in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetTriggeredVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64* val);
/** Sets the triggered voltage level (HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL, SCPI VOLT:TRIG),
 * as halvx_ConfigureTriggeredVoltageLevel. In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Triggered voltage level in volts (V), 0 V to the model's rated voltage
 *        (@ref model_ratings).
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and the level is
 *         outside the model's range); the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetTriggeredVoltageLevel2(ViSession vi, ViConstString channelName, ViReal64 val);

/** @} */

/* ---- Status registers ---------------------------------------------------------------------- */
/** @addtogroup status
 * @{ */

/** Clears the instrument's event registers and its error queue (SCPI *CLS); the enable
 * registers stay. Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Clear(ViSession vi);
/** Presets the enable and transition registers of the operation and questionable registers to
 * their defaults (SCPI STAT:PRES). Instrument only.
 * @param vi Session.
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Preset(ViSession vi);

/** Reads the operation condition register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION, SCPI STAT:OPER:COND?): e.g. constant voltage or
 * constant current now. 0 in simulation.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCondition(ViSession vi, ViConstString channelName, ViInt32* val);
/** Reads the operation enable register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE, SCPI STAT:OPER:ENAB?). In simulation the kept value,
 * 0 before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEnable(ViSession vi, ViConstString channelName, ViInt32* val);
/** Sets the operation enable register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE, SCPI STAT:OPER:ENAB): the operation events that
 * set the OPER bit of the status byte. In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Register mask, 0 to 32767 (bits: @ref status_bits); the low 16 bits are sent as a
 *        signed number, so a mask with bit 15 set is refused by the instrument.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and a mask the
 *         instrument refuses); the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetEnable(ViSession vi, ViConstString channelName, ViInt32 val);
/** Reads and clears the operation event register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT, SCPI STAT:OPER?): the operation events since the last
 * read. 0 in simulation.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEvent(ViSession vi, ViConstString channelName, ViInt32* val);
/** Reads the questionable enable register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE, SCPI STAT:QUES:ENAB?). In simulation the kept
 * value, 0 before any is set.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetProperty4(ViSession vi, ViConstString channelName, ViInt32* val);
/** Sets the questionable enable register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE, SCPI STAT:QUES:ENAB): the questionable events
 * that set the QUES bit of the status byte. In simulation the driver keeps it.
 * @param vi Session.
 * @param channelName Output(s) to set: "" or VI_NULL for the only output, or a channel name
 *        (lists and ranges allowed).
 * @param val Register mask, 0 to 32767 (bits: @ref status_bits); the low 16 bits are sent as a
 *        signed number, so a mask with bit 15 set is refused by the instrument.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and a mask the
 *         instrument refuses); the @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetProperty4(ViSession vi, ViConstString channelName, ViInt32 val);
/** Reads the questionable condition register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION, SCPI STAT:QUES:COND?): e.g. a tripped
 * protection now. 0 in simulation.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetProperty5(ViSession vi, ViConstString channelName, ViInt32* val);
/** Reads and clears the questionable event register, as the output sees it
 * (HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT, SCPI STAT:QUES?). 0 in simulation.
 * @param vi Session.
 * @param channelName Output: "" or VI_NULL for the only output, or its name.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetProperty6(ViSession vi, ViConstString channelName, ViInt32* val);

/** Reads the operation condition register (HALVX_ATTR_STATUS_OPERATION_CONDITION, SCPI
 * STAT:OPER:COND?). 0 in simulation.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCondition2(ViSession vi, ViInt32* val);
/** Reads and clears the operation event register (HALVX_ATTR_STATUS_OPERATION_EVENT, SCPI
 * STAT:OPER?). 0 in simulation.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEvent3(ViSession vi, ViInt32* val);
/** Reads the operation enable register, not its event register despite the name
 * (HALVX_ATTR_STATUS_OPERATION_ENABLE, SCPI STAT:OPER:ENAB?). In simulation the kept value, 0
 * before any is set.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEvent2(ViSession vi, ViInt32* val);
/** Sets the operation enable register, not its event register despite the name
 * (HALVX_ATTR_STATUS_OPERATION_ENABLE, SCPI STAT:OPER:ENAB): the operation events that set the
 * OPER bit of the status byte. In simulation the driver keeps it.
 * @param vi Session.
 * @param val Register mask, 0 to 32767 (bits: @ref status_bits); the low 16 bits are sent as a
 *        signed number, so a mask with bit 15 set is refused by the instrument.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and a mask the
 *         instrument refuses); the @ref status_io "I/O" and @ref status_session "session"
 *         statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetEvent2(ViSession vi, ViInt32 val);
/** Reads the questionable condition register (HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, SCPI
 * STAT:QUES:COND?). 0 in simulation.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetProperty7(ViSession vi, ViInt32* val);
/** Reads and clears the questionable event register (HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, SCPI
 * STAT:QUES?). 0 in simulation.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetProperty9(ViSession vi, ViInt32* val);
/** Reads the questionable enable register (HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE, SCPI
 * STAT:QUES:ENAB?). 0 in simulation, whatever was set.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 32767 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEnable2(ViSession vi, ViInt32* val);
/** Sets the questionable enable register (HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE, SCPI
 * STAT:QUES:ENAB): the questionable events that set the QUES bit of the status byte. In
 * simulation accepted and not kept.
 * @param vi Session.
 * @param val Register mask, 0 to 32767 (bits: @ref status_bits); the low 16 bits are sent as a
 *        signed number, so a mask with bit 15 set is refused by the instrument.
 * @return VI_SUCCESS; HALVX_ERROR_INSTRUMENT_STATUS (QueryInstrStatus on and a mask the
 *         instrument refuses); the @ref status_io "I/O" and @ref status_session "session"
 *         statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetEnable2(ViSession vi, ViInt32 val);
/** Reads the standard event enable register (HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, SCPI *ESE?).
 * In simulation the kept value, 0 before any is set.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 255 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEnable3(ViSession vi, ViInt32* val);
/** Sets the standard event enable register (HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, SCPI *ESE):
 * the standard events that set the ESB bit of the status byte. In simulation the driver keeps
 * it.
 * @param vi Session.
 * @param val Register mask, 0 to 255 (bits: @ref status_bits); only the low 8 bits are sent
 *        (0x1FF sets 0xFF).
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetEnable3(ViSession vi, ViInt32 val);
/** Reads and clears the standard event status register (HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT,
 * SCPI *ESR?): command, execution, device and query errors, power-on, operation complete. 0 in
 * simulation.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 255 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEvent4(ViSession vi, ViInt32* val);
/** Reads the status byte (HALVX_ATTR_STATUS_BYTE_CONDITION, SCPI *STB?) without clearing it. 0 in
 * simulation.
 * @param vi Session.
 * @param[out] val Receives the status byte, 0 to 255 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCondition3(ViSession vi, ViInt32* val);
/** Reads the service request enable register (HALVX_ATTR_STATUS_BYTE_ENABLE, SCPI *SRE?). In
 * simulation the kept value, 0 before any is set.
 * @param vi Session.
 * @param[out] val Receives the register, 0 to 255 (bits: @ref status_bits).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetEnable4(ViSession vi, ViInt32* val);
/** Sets the service request enable register (HALVX_ATTR_STATUS_BYTE_ENABLE, SCPI *SRE): the
 * status byte bits that request service. In simulation the driver keeps it.
 * @param vi Session.
 * @param val Register mask, 0 to 255 (bits: @ref status_bits); only the low 8 bits are sent.
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetEnable4(ViSession vi, ViInt32 val);

/** @} */

/* ---- Preset memories ----------------------------------------------------------------------- */
/** @addtogroup memory
 * @{ */

/** Recalls a preset memory: its current limit, voltage level, OCP and OVP become the output's
 * settings at once (SCPI MEM:REC). In simulation the number is checked and nothing else happens.
 * @param vi Session.
 * @param memoryNo Memory number, 1 to 3.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (memoryNo outside 1 to 3, also in simulation;
 *         nothing is sent); the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_RecallMemory(ViSession vi, ViInt32 memoryNo);
/** Saves the present current limit, voltage level, OCP and OVP in a preset memory (SCPI
 * MEM:SAVE). In simulation the number is checked and nothing else happens.
 * @param vi Session.
 * @param memoryNo Memory number, 1 to 3.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (memoryNo outside 1 to 3, also in simulation;
 *         nothing is sent); the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SaveMemory(ViSession vi, ViInt32 memoryNo);
/** Reads the settings stored in a preset memory without recalling them (SCPI MEM:REC:PREV?).
 * Every output pointer is checked (current, voltage, ocp, ovp in that order) before anything is
 * sent. In simulation all four read 0.
 * @param vi Session.
 * @param memoryNo Memory number, 1 to 3.
 * @param[out] current Receives the stored current limit in amperes (A).
 * @param[out] voltage Receives the stored voltage level in volts (V).
 * @param[out] ocp Receives the stored OCP limit in amperes (A).
 * @param[out] ovp Receives the stored OVP limit in volts (V).
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (the first output that is VI_NULL, named);
 *         HALVX_ERROR_INVALID_VALUE (memoryNo outside 1 to 3); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_PreviewMemory(ViSession vi, ViInt32 memoryNo, ViReal64* current, ViReal64* voltage,
                                            ViReal64* ocp, ViReal64* ovp);
/** Reads whether a recall from the front panel asks for confirmation
 * (HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION, SCPI MEM:REC:CONF?). Instrument only.
 * @param vi Session.
 * @param[out] val Receives VI_TRUE (asks) or VI_FALSE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); HALVX_ERROR_NOT_INITIALIZED
 *         (@ref status_instrument_only "in simulation"); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetRecallConfirmation(ViSession vi, ViBoolean* val);
/** Sets whether a recall from the front panel asks for confirmation
 * (HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION, SCPI MEM:REC:CONF); a recall through the interface
 * applies at once either way. Instrument only.
 * @param vi Session.
 * @param val VI_TRUE (ask) or VI_FALSE (any value but 0 is VI_TRUE).
 * @return VI_SUCCESS; HALVX_ERROR_NOT_INITIALIZED (@ref status_instrument_only "in simulation");
 *         the @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetRecallConfirmation(ViSession vi, ViBoolean val);

/** @} */

/* ---- External control ---------------------------------------------------------------------- */
/** @addtogroup external
 * @{ */

/** Reads what sets the current limit externally (HALVX_ATTR_EXTERNAL_CC_CONTROL, SCPI
 * CURR:EXT:SOUR?). In simulation the kept value, HALVX_VAL_EXTERNAL_SOURCE_NONE before any is set.
 * @param vi Session.
 * @param[out] val Receives an HALVX_VAL_EXTERNAL_SOURCE_* value.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCcControl(ViSession vi, ViInt32* val);
/** Sets what sets the current limit externally (HALVX_ATTR_EXTERNAL_CC_CONTROL, SCPI
 * CURR:EXT:SOUR). In simulation the driver keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_EXTERNAL_SOURCE_NONE, _VOLTAGE, _RESISTANCE_P or _RESISTANCE_N.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetCcControl(ViSession vi, ViInt32 val);
/** Reads what sets the voltage level externally (HALVX_ATTR_EXTERNAL_CV_CONTROL, SCPI
 * VOLT:EXT:SOUR?). In simulation the kept value, HALVX_VAL_EXTERNAL_SOURCE_NONE before any is set.
 * @param vi Session.
 * @param[out] val Receives an HALVX_VAL_EXTERNAL_SOURCE_* value.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCvControl(ViSession vi, ViInt32* val);
/** Sets what sets the voltage level externally (HALVX_ATTR_EXTERNAL_CV_CONTROL, SCPI
 * VOLT:EXT:SOUR). In simulation the driver keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_EXTERNAL_SOURCE_NONE, _VOLTAGE, _RESISTANCE_P or _RESISTANCE_N.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetCvControl(ViSession vi, ViInt32 val);
/** Reads whether the output is switched by the external contact
 * (HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED, SCPI OUTP:EXT?). In simulation the kept value,
 * VI_TRUE before any is set.
 * @param vi Session.
 * @param[out] val Receives VI_TRUE or VI_FALSE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetOutputControlEnabled(ViSession vi, ViBoolean* val);
/** Sets whether the output is switched by the external contact
 * (HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED, SCPI OUTP:EXT). In simulation the driver keeps it.
 * @param vi Session.
 * @param val VI_TRUE or VI_FALSE (any value but 0 is VI_TRUE).
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetOutputControlEnabled(ViSession vi, ViBoolean val);
/** Reads the logic of the external output control (HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC, SCPI
 * OUTP:EXT:LOG?). In simulation the kept value, HALVX_VAL_EXTERNAL_LOGIC_LOW before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_EXTERNAL_LOGIC_LOW or HALVX_VAL_EXTERNAL_LOGIC_HIGH.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetOutputControlLogic(ViSession vi, ViInt32* val);
/** Sets the logic of the external output control (HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC, SCPI
 * OUTP:EXT:LOG). In simulation the driver keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_EXTERNAL_LOGIC_LOW or HALVX_VAL_EXTERNAL_LOGIC_HIGH.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetOutputControlLogic(ViSession vi, ViInt32 val);
/** Reads the polarity of the constant-current status signal
 * (HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY, SCPI SYST:EXT:STAT:CC:POL?). In simulation the kept
 * value, HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCcStatusPolarity(ViSession vi, ViInt32* val);
/** Sets the polarity of the constant-current status signal
 * (HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY, SCPI SYST:EXT:STAT:CC:POL). In simulation the driver
 * keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetCcStatusPolarity(ViSession vi, ViInt32 val);
/** Reads the polarity of the constant-voltage status signal
 * (HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY, SCPI SYST:EXT:STAT:CV:POL?). In simulation the kept
 * value, HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetCvStatusPolarity(ViSession vi, ViInt32* val);
/** Sets the polarity of the constant-voltage status signal
 * (HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY, SCPI SYST:EXT:STAT:CV:POL). In simulation the driver
 * keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetCvStatusPolarity(ViSession vi, ViInt32 val);
/** Reads the polarity of the output-on status signal (HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY,
 * SCPI SYST:EXT:STAT:OUTP:POL?). In simulation the kept value,
 * HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetOutputStatusPolarity(ViSession vi, ViInt32* val);
/** Sets the polarity of the output-on status signal (HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY,
 * SCPI SYST:EXT:STAT:OUTP:POL). In simulation the driver keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetOutputStatusPolarity(ViSession vi, ViInt32 val);
/** Reads the polarity of the protection status signal
 * (HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY, SCPI SYST:EXT:STAT:PROT:POL?). In simulation
 * the kept value, HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetProtectionStatusPolarity(ViSession vi, ViInt32* val);
/** Sets the polarity of the protection status signal
 * (HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY, SCPI SYST:EXT:STAT:PROT:POL). In simulation
 * the driver keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_STATUS_LEVEL_POLARITY_NEGATIVE or _POSITIVE.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetProtectionStatusPolarity(ViSession vi, ViInt32 val);

/** @} */

/* ---- Configuration ------------------------------------------------------------------------- */
/** @addtogroup configure
 * @{ */

/** Reads whether the output starts in constant voltage or constant current
 * (HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, SCPI SYST:CONF:STAR:PRI?). In simulation the kept
 * value, HALVX_VAL_STARTUP_PRIORITY_CV before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_STARTUP_PRIORITY_CV or HALVX_VAL_STARTUP_PRIORITY_CC.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetStartupPriority(ViSession vi, ViInt32* val);
/** Sets whether the output starts in constant voltage or constant current when switched on
 * (HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, SCPI SYST:CONF:STAR:PRI). In simulation the driver
 * keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_STARTUP_PRIORITY_CV or HALVX_VAL_STARTUP_PRIORITY_CC.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetStartupPriority(ViSession vi, ViInt32 val);
/** Reads whether remote sensing is on (HALVX_ATTR_CONFIGURE_REMOTE_SENSING, SCPI
 * SYST:CONF:RSEN?). In simulation the kept value, VI_TRUE before any is set.
 * @param vi Session.
 * @param[out] val Receives VI_TRUE or VI_FALSE.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetRemoteSensing(ViSession vi, ViBoolean* val);
/** Switches remote sensing on or off (HALVX_ATTR_CONFIGURE_REMOTE_SENSING, SCPI SYST:CONF:RSEN):
 * the supply regulates the voltage at the sense leads. In simulation the driver keeps it.
 * @param vi Session.
 * @param val VI_TRUE or VI_FALSE (any value but 0 is VI_TRUE).
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetRemoteSensing(ViSession vi, ViBoolean val);
/** Reads how the supply works with others (HALVX_ATTR_CONFIGURE_ONE_CONTROL, SCPI
 * SYST:CONF:ONEC?). In simulation the kept value, HALVX_VAL_ONE_CONTROL_MASTER before any is set.
 * @param vi Session.
 * @param[out] val Receives HALVX_VAL_ONE_CONTROL_MASTER, _PARALLEL or _SERIES.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (val is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetOneControl(ViSession vi, ViInt32* val);
/** Sets how the supply works with others (HALVX_ATTR_CONFIGURE_ONE_CONTROL, SCPI SYST:CONF:ONEC):
 * alone or as master, or following the master in parallel or in series; only the master is
 * controlled. In simulation the driver keeps it.
 * @param vi Session.
 * @param val HALVX_VAL_ONE_CONTROL_MASTER, _PARALLEL or _SERIES.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (@ref status_enum "any other value"); the
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetOneControl(ViSession vi, ViInt32 val);

/** @} */

/* ---- Direct I/O ---------------------------------------------------------------------------- */
/** @addtogroup directio
 * @{ */

/** Writes bytes to the instrument as they are, as one message; add the terminator ("\n") the
 * instrument expects. Not in simulation.
 * @param vi Session.
 * @param count Number of bytes to write, 0 or more (at most 2147483647 are written).
 * @param buffer The bytes; VI_NULL passes nothing.
 * @param[out] returnCount Receives the number of bytes written.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (returnCount is VI_NULL);
 *         HALVX_ERROR_INVALID_VALUE (count is negative); HALVX_ERROR_IO_GENERAL (in simulation);
 *         the @ref status_io "I/O" and @ref status_session "session" statuses. Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_viWrite(ViSession vi, ViInt64 count, ViConstBuf buffer, ViInt64* returnCount);
/** Reads one complete response of the instrument and copies at most count bytes of it into
 * buffer; the rest of the response is discarded and no NUL is added. Waits at most the I/O
 * time-out (HALVX_ATTR_SYSTEM_IO_TIMEOUT). Not in simulation.
 * @param vi Session.
 * @param count Size of buffer in bytes, 0 or more.
 * @param[out] buffer Receives the bytes, its terminator included; VI_NULL reads and discards
 *        the response.
 * @param[out] returnCount Receives the number of bytes copied.
 * @return VI_SUCCESS; HALVX_ERROR_NULL_POINTER (returnCount is VI_NULL);
 *         HALVX_ERROR_INVALID_VALUE (count is negative); HALVX_ERROR_FAILURE (buffer is VI_NULL:
 *         the response was read and dropped); HALVX_VISA_ERROR_TMO (no complete response within
 *         the I/O time-out); HALVX_ERROR_IO_GENERAL (in simulation); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_viRead(ViSession vi, ViInt32 count, ViBuf buffer, ViInt64* returnCount);

/** @} */

/* ---- Utility ------------------------------------------------------------------------------- */
/** @addtogroup utility
 * @{ */

/** Reads the driver's revision and the instrument's firmware revision (from its *IDN? answer;
 * "Sim" and the driver revision in simulation).
 * @param vi Session.
 * @param[out] driverRev Buffer of 256 bytes for the driver revision; VI_NULL: skipped.
 * @param[out] instrRev Buffer of 256 bytes for the firmware revision; VI_NULL: skipped.
 * @return VI_SUCCESS; the size the firmware revision needs when instrRev is VI_NULL; the
 *         @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
/** Runs the instrument's self-test (SCPI *TST?, at most 2000 ms): result 0 and "Selftest passed",
 * or the instrument's non-zero result and "Selftest failed". In simulation 0 and "Selftest
 * passed".
 * @param vi Session.
 * @param[out] testResult Receives the result: 0 passed, anything else failed.
 * @param[out] testMessage Buffer of 256 bytes for the message; VI_NULL: not copied.
 * @return VI_SUCCESS (whatever the result); the size the message needs when testMessage is
 *         VI_NULL; HALVX_ERROR_NULL_POINTER (testResult is VI_NULL); the @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[]);
/** Resets the instrument to its default settings (SCPI *RST, at most 2000 ms): voltage 0 V,
 * output off, protections at their maxima, trigger idle; memories, power-on state, external
 * control and configuration stay. The driver forgets its cached values (in simulation the kept
 * settings go back to their defaults).
 * @param vi Session.
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_reset(ViSession vi);
/** Resets the instrument as halvx_reset, then restores the session options (Cache,
 * QueryInstrStatus, RangeCheck, RecordCoercions, Simulate ...) to the values the session was
 * opened with.
 * @param vi Session.
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses; a
 *         failing reset leaves the options as they are. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ResetWithDefaults(ViSession vi);
/** Puts the instrument into a state where it affects the device under test least: the output
 * off, as the reset leaves it (SCPI *RST, at most 2000 ms). The driver's cached values stay.
 * Nothing happens in simulation.
 * @param vi Session.
 * @return VI_SUCCESS; the @ref status_io "I/O" and @ref status_session "session" statuses.
 *         Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_Disable(ViSession vi);
/** Marks every cached attribute value as unknown, so that the next read asks the instrument; in
 * simulation the kept settings go back to their defaults.
 * @param vi Session.
 * @return VI_SUCCESS; the @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_InvalidateAllAttributes(ViSession vi);
/** Clears the list of interchange warnings. The driver does not check interchangeability, so the
 * list is always empty.
 * @param vi Session.
 * @return VI_SUCCESS; the @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ClearInterchangeWarnings(ViSession vi);
/** Resets the interchangeability check. The driver does not check interchangeability, so this
 * changes nothing.
 * @param vi Session.
 * @return VI_SUCCESS; the @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_ResetInterchangeCheck(ViSession vi);
/** Takes the oldest coercion record (a value the driver changed before sending it) off the
 * session's list; "" when there is none. The driver sends values as they are, so there is none.
 * @param vi Session.
 * @param bufferSize Size of record in bytes (buffer rule of this header).
 * @param[out] record Receives the record; VI_NULL to ask for the size needed.
 * @return VI_SUCCESS; the size needed when the record does not fit (buffer rule); the
 *         @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]);
/** Takes the oldest interchange warning off the session's list; "" when there is none (always:
 * the driver does not check interchangeability).
 * @param vi Session.
 * @param bufferSize Size of warning in bytes (buffer rule of this header).
 * @param[out] warning Receives the warning; VI_NULL to ask for the size needed.
 * @return VI_SUCCESS; the size needed when the warning does not fit (buffer rule); the
 *         @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warning[]);

/** @} */

/* ---- Attributes ---------------------------------------------------------------------------- */
/** @addtogroup attributes
 * @{ */

/** Reads a ViInt32 attribute.
 * @param vi Session.
 * @param channelName For "channel" attributes the output: "" or VI_NULL for the only output, or
 *        its name (no ranges); ignored by the others.
 * @param attributeId The attribute's ID (ViInt32 ones; their units and values are those of the
 *        function of the same attribute, e.g. milliseconds (ms) for HALVX_ATTR_SYSTEM_IO_TIMEOUT).
 * @param[out] value Receives the value.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH
 *         (not a ViInt32 attribute); HALVX_ERROR_NULL_POINTER (value is VI_NULL, "Parameter
 *         AttributeValue is VI_NULL.", before anything is asked of the driver);
 *         HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED (IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR on an
 *         instrument); the statuses of the attribute's own function; the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                  ViInt32* value);
/** Reads a ViReal64 attribute.
 * @param vi Session.
 * @param channelName For "channel" attributes the output: "" or VI_NULL for the only output, or
 *        its name (no ranges); ignored by the others.
 * @param attributeId The attribute's ID (ViReal64 ones).
 * @param[out] value Receives the value in the attribute's unit: volts (V), amperes (A) or
 *        seconds (s), as the function of the same attribute says.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH
 *         (not a ViReal64 attribute); HALVX_ERROR_NULL_POINTER (value is VI_NULL); the statuses
 *         of the attribute's own function; the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                   ViReal64* value);
/** Reads a ViBoolean attribute: VI_TRUE or VI_FALSE.
 * @param vi Session.
 * @param channelName For "channel" attributes the output: "" or VI_NULL for the only output, or
 *        its name (no ranges); ignored by the others.
 * @param attributeId The attribute's ID (ViBoolean ones).
 * @param[out] value Receives VI_TRUE or VI_FALSE.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH
 *         (not a ViBoolean attribute); HALVX_ERROR_NULL_POINTER (value is VI_NULL);
 *         HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED (IVIDCPWR_ATTR_OVP_ENABLED on an instrument); the
 *         statuses of the attribute's own function; the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                    ViBoolean* value);
/** Reads a ViSession attribute. No attribute of the driver has that type.
 * @param vi Session.
 * @param channelName Ignored.
 * @param attributeId The attribute's ID.
 * @param[out] value Receives nothing.
 * @return HALVX_ERROR_INVALID_ATTRIBUTE (no such ID) or HALVX_ERROR_TYPES_DO_NOT_MATCH (any
 *         attribute). Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                    ViSession* value);
/** Reads a ViString attribute into a buffer (buffer rule of this header). The attributes marked
 * "session may be 0" (driver identity) answer without a session, with vi VI_NULL;
 * IVI_ATTR_SPECIFIC_DRIVER_PREFIX ("halvx") answers with any vi.
 * @param vi Session (VI_NULL for the attributes that allow it).
 * @param channelName Ignored (no string attribute is a "channel" one).
 * @param attributeId The attribute's ID (ViString ones).
 * @param bufferSize Size of value in bytes.
 * @param[out] value Receives the text; VI_NULL to ask for the size needed.
 * @return VI_SUCCESS; the size needed when the text does not fit (buffer rule);
 *         HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH (not a
 *         ViString attribute); the @ref status_session "session statuses". Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                   ViInt32 bufferSize, ViChar value[]);
/** Writes a ViInt32 attribute.
 * @param vi Session.
 * @param channelName For "channel" attributes the output(s): "" or VI_NULL for the only output, or
 *        a channel name (lists and ranges allowed); ignored by the others.
 * @param attributeId The attribute's ID (ViInt32 ones, RW).
 * @param value The value, in the units and range of the function of the same attribute
 *        (halvx_SetOneControl ...); for HALVX_ATTR_SYSTEM_IO_TIMEOUT the I/O time-out in
 *        milliseconds (ms), 0 or more, -1 without limit (not in simulation).
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH
 *         (not a ViInt32 attribute); HALVX_ERROR_ATTR_NOT_WRITABLE (read-only);
 *         HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED (IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR on an
 *         instrument); the statuses of the attribute's own function; the
 *         @ref status_channel "channel-name", @ref status_io "I/O" and
 *         @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                  ViInt32 value);
/** Writes a ViReal64 attribute.
 * @param vi Session.
 * @param channelName For "channel" attributes the output(s): "" or VI_NULL for the only output, or
 *        a channel name (lists and ranges allowed); ignored by the others.
 * @param attributeId The attribute's ID (ViReal64 ones, RW).
 * @param value The value in volts (V), amperes (A) or seconds (s), within the range of the
 *        function of the same attribute (@ref model_ratings for levels and limits).
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH
 *         (not a ViReal64 attribute); HALVX_ERROR_ATTR_NOT_WRITABLE (read-only); the statuses of
 *         the attribute's own function; the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                   ViReal64 value);
/** Writes a ViBoolean attribute; any value but 0 writes VI_TRUE.
 * @param vi Session.
 * @param channelName For "channel" attributes the output(s): "" or VI_NULL for the only output, or
 *        a channel name (lists and ranges allowed); ignored by the others.
 * @param attributeId The attribute's ID (ViBoolean ones, RW).
 * @param value VI_TRUE or VI_FALSE.
 * @return VI_SUCCESS; HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH
 *         (not a ViBoolean attribute); HALVX_ERROR_ATTR_NOT_WRITABLE (read-only);
 *         HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED (IVIDCPWR_ATTR_OVP_ENABLED on an instrument); the
 *         statuses of the attribute's own function; the @ref status_channel "channel-name",
 *         @ref status_io "I/O" and @ref status_session "session" statuses. Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                    ViBoolean value);
/** Writes a ViSession attribute. No attribute of the driver has that type.
 * @param vi Session.
 * @param channelName Ignored.
 * @param attributeId The attribute's ID.
 * @param value Not used.
 * @return HALVX_ERROR_INVALID_ATTRIBUTE (no such ID) or HALVX_ERROR_TYPES_DO_NOT_MATCH (any
 *         attribute). Texts: docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                    ViSession value);
/** Writes a ViString attribute. Every string attribute of the driver is read-only.
 * @param vi Session.
 * @param channelName Ignored.
 * @param attributeId The attribute's ID.
 * @param value The text; not used.
 * @return HALVX_ERROR_INVALID_ATTRIBUTE (no such ID); HALVX_ERROR_TYPES_DO_NOT_MATCH (not a
 *         ViString attribute); HALVX_ERROR_ATTR_NOT_WRITABLE (any string attribute). Texts:
 *         docs/errors.md. */
HALVX_EXPORT_C ViStatus halvx_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                   ViConstString value);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* HALVX_H */
