/* halvx/extensions.h: functions of libhalvx.so beyond the IVI-C set of halvx.h, prefixed hvx_.
 * Plain C (C99 and later), usable from C, C++ and through ctypes.
 *
 * ---- The I/O log --------------------------------------------------------------------------
 * Every message a session writes to an instrument and every reply it reads, as one line each,
 * together with the opening, closing and clearing of sessions and every failure of the VISA
 * layer. It is off unless it is switched on, process-wide, in one of two ways:
 * - the environment variable HALVX_IO_LOG, read each time a session opens: "stderr", or the path
 *   of a file the lines are appended to (created when missing). A file that cannot be opened is
 *   named once on stderr and nothing is logged. Once either function below has been called, the
 *   process decides through them alone and the variable is no longer read.
 * - hvx_set_io_log_handler or hvx_set_io_log_file.
 *
 * A line, without its '\n' (fields separated by one blank):
 *
 *     <time> <resource> <direction> <what>
 *
 * - <time>: UTC with microseconds, "2025-03-01T14:02:07.123456Z".
 * - <resource>: the canonical resource name, "TCPIP0::10.0.0.5::5025::SOCKET".
 * - <direction>: "->" for bytes sent to the instrument, "<-" for bytes received, "--" for events.
 * - <what> of "->" and "<-": the bytes in double quotes, then the count in parentheses:
 *       -> "VOLT 12.5\n" (10 bytes)
 *       <- "12.5\n" (5 bytes, end)
 *   In the quotes every byte outside printable ASCII is written \xNN (line feed, carriage return
 *   and tab as \n, \r, \t); a backslash is \\, a double quote \". Of a longer message only the
 *   first 65536 bytes are shown and the count says so ("(100000 bytes, 65536 shown)"). A read
 *   names why it stopped: "end" (the message ended), "term char" (the termination character),
 *   "more follows" (the caller's count was reached). A failed transfer shows what did pass,
 *   "(3 of 10 bytes)" for a write, and then the VISA status's name and the reason:
 *       <- "" (0 bytes) VI_ERROR_TMO: no reply within 2000 ms
 * - <what> of "--": the event, the VISA status's name, and a reason when there is one:
 *       -- open: VI_SUCCESS
 *       -- open: VI_ERROR_RSRC_NFOUND: cannot connect to 10.0.0.5:5025: Connection refused
 *       -- clear: VI_SUCCESS
 *       -- status byte 16: VI_SUCCESS
 *       -- close: VI_SUCCESS
 *   Reasons are escaped like the bytes (without the quotes), so a line never holds a control
 *   character.
 * - Secrets: bytes that carry a credential (an authentication exchange; no SCPI message of this
 *   driver carries one) are never shown: such a transfer reads "<secret, N bytes not shown>"
 *   instead of the quoted bytes.
 *
 * Lines of one call come in the order of its I/O. A line is handed over on the thread that did
 * the I/O, after the session's own lock is released and never under the log's lock, so a
 * handler may call any function of this library (the driver's own session lock is re-entrant
 * for that thread); it must not wait for another thread that uses the same session. When the log
 * is off, the I/O path pays one relaxed atomic load per operation, nothing more.
 *
 * Both functions are thread-safe and replace whatever sink was set before (handler, file or the
 * environment's choice). When one returns, the previous sink is no longer used by any other
 * thread: a previous handler runs nowhere else any more (so its context may be freed), a previous
 * file is closed. Called from inside a handler, the calling thread's own delivery in progress is
 * not waited for.
 *
 * ---- Service requests ---------------------------------------------------------------------
 * The instrument can wake a waiting program when it asks for service (a protection trip, an
 * operation complete, an error ...: whatever its *SRE mask lets through, see the user guide's
 * "Service requests"). Over VXI-11 the instrument calls the session's interrupt channel; over
 * a raw socket and a serial line the library asks "*STB?" in the background while the session
 * is idle and raises a request when the status byte's bit 6 (MSS) rises; one request per rise.
 *
 * - hvx_enable_service_request starts it; hvx_wait_service_request takes the oldest request,
 *   waiting for one; hvx_disable_service_request stops it.
 * - Requests wait in a queue of 50 (VISA's default); a request that finds the queue full is
 *   dropped, and the next wait returns HALVX_VISA_ERROR_QUEUE_OVERFLOW once (the queued ones
 *   stay for the following waits).
 * - A wait holds no lock of the session: other threads keep calling halvx_ functions on it
 *   meanwhile, and its close ends the wait.
 * - Polling (socket, serial): one "*STB?" per interval (default 100 ms) while the session is
 *   idle, never between a caller's command and the read of its reply, never delaying a caller by
 *   more than one "*STB?" round trip; latency up to one interval plus a round trip. A poll that
 *   fails raises nothing and does not break the session; a wait that times out names the
 *   failures of that time in its error text.
 * - A simulated session (Simulate=true) has no instrument: every function below returns
 *   HALVX_ERROR_FUNCTION_NOT_SUPPORTED.
 * - Failures leave their text like the halvx_ functions do (halvx_GetError, halvx_error_message).
 * - vi is the session handle of halvx_init / halvx_InitWithOptions.
 *
 * ---- Discovery ------------------------------------------------------------------------------
 * Finds instruments on the local networks, without a session and without any daemon:
 * - VXI-11: a portmapper GETPORT for the VXI-11 core program is broadcast (UDP port 111) to every
 *   IPv4 interface's broadcast address; each responder is then asked "*IDN?" over VXI-11.
 * - mDNS/DNS-SD: one query (224.0.0.251, UDP 5353, from a port of its own, so responders answer
 *   it directly) for the service types _lxi._tcp, _vxi-11._tcp, _scpi-raw._tcp and _hislip._tcp.
 *   The TXT record's Manufacturer, Model and SerialNumber identify an instrument; one whose TXT
 *   lacks them is asked "*IDN?" over VXI-11 or its raw socket.
 * Loopback interfaces are searched only with HVX_DISCOVER_LOOPBACK, or when nothing but loopback
 * is up. Half of the time-out collects answers, the rest identifies; the call returns within the
 * time-out (plus a few milliseconds) whatever the network does.
 *
 * The results are merged: one entry per instrument (same manufacturer, model and serial number,
 * whichever method or address saw it), with a resource name per protocol it was seen to speak
 * and the methods that found it. They are kept in a result handle until hvx_discovery_free. The
 * handle is a number, never reused in the process; a freed or unknown one is refused with
 * HALVX_ERROR_INVALID_VALUE, never followed. Every function is thread-safe. Nothing found is
 * success with a count of 0; hvx_discovery_notes tells what went wrong on the way.
 *
 *     hvx_discovery found;
 *     ViInt32 n = 0;
 *     char resource[256];
 *     if (hvx_discover(1500, 0, &found) == VI_SUCCESS && hvx_discovery_count(found, &n) == VI_SUCCESS)
 *       for (ViInt32 i = 0; i < n; ++i)
 *         if (hvx_discovery_get(found, i, HVX_DISCOVERY_RESOURCE, sizeof resource, resource) == VI_SUCCESS)
 *           puts(resource);
 *     hvx_discovery_free(found);
 */
#ifndef HALVX_EXTENSIONS_H
#define HALVX_EXTENSIONS_H

#include "halvx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one line of the I/O log (see above), without '\n', valid during the call only. */
typedef void (*hvx_io_log_handler)(void* context, const char* line);

/* Sends the I/O log to handler, called with context for every line; a null handler switches the
 * log off. Returns VI_SUCCESS. */
HALVX_EXPORT_C ViStatus hvx_set_io_log_handler(hvx_io_log_handler handler, void* context);

/* Appends the I/O log to the file path_or_stderr (created with mode 0666 less the umask when
 * missing; each line is written with one write(2), so several processes may share a file), or
 * writes it to standard error for "stderr" (a file of that name: "./stderr"). Null or "" switches
 * the log off. Returns VI_SUCCESS, or HALVX_ERROR_CANNOT_OPEN_FILE when the file cannot be
 * opened, with the reason as the thread's error (halvx_GetError with session VI_NULL); the log
 * then stays as it was. */
HALVX_EXPORT_C ViStatus hvx_set_io_log_file(const char* path_or_stderr);

/* Statuses of the service-request functions that the VISA layer gives (see also halvx.h's
 * HALVX_VISA_ERROR_TMO). */
#define HALVX_VISA_ERROR_INV_OBJECT ((ViStatus)0xBFFF000Eu)     /* the session was closed */
#define HALVX_VISA_ERROR_QUEUE_OVERFLOW ((ViStatus)0xBFFF002Du) /* requests were dropped on a full queue */
#define HALVX_VISA_ERROR_NENABLED ((ViStatus)0xBFFF002Fu)       /* service requests are not enabled */

/* Starts service requests on the session: over VXI-11 the interrupt channel is set up; over a
 * socket or serial line the status byte is read once (a request already pending then raises
 * nothing: clear it with *CLS) and the background poll begins. Requests that came before are not
 * kept. Returns VI_SUCCESS (also when already enabled); HALVX_ERROR_FUNCTION_NOT_SUPPORTED
 * (simulation); the VISA layer's status when the instrument cannot be armed (e.g.
 * HALVX_VISA_ERROR_TMO, HALVX_VISA_ERROR_IO); HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_enable_service_request(ViSession vi);

/* Takes the oldest service request, waiting up to timeout_ms (0: only looks; -1: without limit)
 * for one. *status_byte (may be VI_NULL) receives the status byte read for it (VXI-11: the serial
 * poll's, RQS in bit 6; socket and serial: "*STB?"'s, MSS in bit 6), or -1 when the request
 * arrived but its status byte could not be read. Returns VI_SUCCESS; HALVX_VISA_ERROR_TMO (none
 * came in time); HALVX_VISA_ERROR_NENABLED (not enabled, or disabled during the wait);
 * HALVX_VISA_ERROR_INV_OBJECT (the session was closed during the wait, or is being closed);
 * HALVX_VISA_ERROR_QUEUE_OVERFLOW (once, after requests were dropped; nothing taken);
 * HALVX_ERROR_INVALID_VALUE (timeout_ms below -1); HALVX_ERROR_FUNCTION_NOT_SUPPORTED
 * (simulation); HALVX_ERROR_INVALID_SESSION_HANDLE. *status_byte is -1 on every failure. */
HALVX_EXPORT_C ViStatus hvx_wait_service_request(ViSession vi, ViInt32 timeout_ms, ViInt16* status_byte);

/* Stops service requests (VXI-11: the interrupt channel is taken down; socket, serial: the poll
 * stops), wakes a waiting thread with HALVX_VISA_ERROR_NENABLED, and drops the requests still
 * queued. Returns VI_SUCCESS (also when not enabled); HALVX_ERROR_FUNCTION_NOT_SUPPORTED
 * (simulation); HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_disable_service_request(ViSession vi);

/* How often a socket or serial session polls "*STB?" while service requests are enabled, in
 * milliseconds, 1 to 3600000 (default 100); it applies at once, also while enabled. VXI-11
 * sessions keep the value and do not poll. Returns VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (out of
 * range); HALVX_ERROR_FUNCTION_NOT_SUPPORTED (simulation); HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_set_service_request_poll_interval(ViSession vi, ViInt32 milliseconds);

/* A discovery result (see "Discovery" above); 0 is never one. */
typedef ViUInt32 hvx_discovery;

/* Flags of hvx_discover; 0 is both methods. */
#define HVX_DISCOVER_VXI11 0x1    /* the VXI-11 broadcast */
#define HVX_DISCOVER_MDNS 0x2     /* the mDNS/DNS-SD query */
#define HVX_DISCOVER_LOOPBACK 0x4 /* search loopback interfaces too */

/* Fields of a found instrument for hvx_discovery_get; each is text, "" when unknown. */
#define HVX_DISCOVERY_MANUFACTURER 1
#define HVX_DISCOVERY_MODEL 2
#define HVX_DISCOVERY_SERIAL_NUMBER 3
#define HVX_DISCOVERY_FIRMWARE 4
#define HVX_DISCOVERY_HOST 5            /* the IPv4 address its resources name */
#define HVX_DISCOVERY_RESOURCE 6        /* the one to open: VXI-11, else socket, else HiSLIP */
#define HVX_DISCOVERY_RESOURCE_VXI11 7  /* TCPIP::host::INSTR */
#define HVX_DISCOVERY_RESOURCE_SOCKET 8 /* TCPIP::host::port::SOCKET */
#define HVX_DISCOVERY_RESOURCE_HISLIP 9 /* TCPIP::host::hislip0::INSTR (",port" unless 4880) */
#define HVX_DISCOVERY_METHODS 10        /* "vxi11-broadcast", "mdns" or "vxi11-broadcast,mdns" */

/* Searches for timeout_ms (1 to 60000) milliseconds with the methods of flags and returns the
 * result in *result. Returns VI_SUCCESS (also when nothing was found); HALVX_ERROR_NULL_POINTER
 * (result is VI_NULL); HALVX_ERROR_INVALID_VALUE (timeout_ms out of range, unknown flags);
 * HALVX_ERROR_OUT_OF_MEMORY. *result is 0 on failure. Errors leave their text as the thread's
 * error (halvx_GetError with session VI_NULL). */
HALVX_EXPORT_C ViStatus hvx_discover(ViInt32 timeout_ms, ViInt32 flags, hvx_discovery* result);

/* The number of instruments found. Returns VI_SUCCESS; HALVX_ERROR_NULL_POINTER;
 * HALVX_ERROR_INVALID_VALUE (not a live result). */
HALVX_EXPORT_C ViStatus hvx_discovery_count(hvx_discovery result, ViInt32* count);

/* One field (HVX_DISCOVERY_...) of instrument index (0 to count - 1), by the buffer rule of
 * halvx.h. Returns VI_SUCCESS; the size needed when the text does not fit;
 * HALVX_ERROR_INVALID_VALUE (not a live result, index or field out of range). */
HALVX_EXPORT_C ViStatus hvx_discovery_get(hvx_discovery result, ViInt32 index, ViInt32 field, ViInt32 buffer_size,
                                          ViChar value[]);

/* What went wrong during the search (an interface that could not send, a malformed answer, a
 * responder that did not identify itself), one line each, joined by '\n'; "" when nothing did.
 * By the buffer rule of halvx.h. Returns VI_SUCCESS; the size needed; HALVX_ERROR_INVALID_VALUE. */
HALVX_EXPORT_C ViStatus hvx_discovery_notes(hvx_discovery result, ViInt32 buffer_size, ViChar notes[]);

/* Frees a result; 0 is ignored. Returns VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (not a live
 * result: freed already, or never one). */
HALVX_EXPORT_C ViStatus hvx_discovery_free(hvx_discovery result);

/* ---- Ramps and sequences ------------------------------------------------------------------
 * A level of one output taken from its present set point to a target at a rate limit, and a
 * list of (voltage, current limit, dwell[, ramp rate]) steps run once, N times or until aborted.
 * They run on the calling thread and return when done, timed on the monotonic clock:
 * - A ramp moves its level by rate x period every period (default 20 ms) and lands exactly on its
 *   target at |target - start| / rate. Steps go out at their planned instants, so lateness is
 *   reported (the report's drift) but does not add up; a run that falls behind sends the level
 *   planned for the moment instead of the steps it missed, never a level ahead of the plan.
 * - A sequence step sets the current limit, then the voltage (ramped when the step has a rate),
 *   then holds for its dwell; all steps lie on one timeline from the start. An output that is off
 *   at the start is put at 0 V and switched on first. At the end the last step's levels stay.
 * - Abort: hvx_sequence_abort (any thread, or a signal handler), or a progress callback that
 *   returns non-zero; it is looked for at least once a period, also during a dwell. An aborted
 *   run, and one that fails once it has sent something, takes the output to the safe state: the
 *   voltage ramps to 0 V at the safe rate (default 10 V/s), then the output is switched off (also
 *   when that ramp failed). The function then returns HALVX_ERROR_ABORTED (or the failure), and
 *   the report's safe_state says whether the safe state was reached.
 * - Nothing is sent until every value is checked: levels, dwells and rates (numbers of 0 or
 *   more), each level against the instrument's maximum ("VOLT? MAX", "CURR? MAX"; a simulated
 *   session has none to check), every ramp's length (at most 1000000 s), the options.
 * - One run at a time per session (HALVX_ERROR_OPERATION_PENDING for a second). No lock of the
 *   session is held between the run's calls: other threads may use the session meanwhile.
 * - channel names the output as the halvx_ functions do ("" for the only one).
 * - Failures leave their text like the halvx_ functions do (halvx_GetError; session VI_NULL for
 *   hvx_sequence_read_csv). Reports may be VI_NULL; when given, they are filled on every return.
 * The same runs are C++ classes in halvx/workbench.hpp. See the user guide's "Ramps and
 * sequences".
 */
#define HALVX_ERROR_ABORTED ((ViStatus)0xBFFA4218u) /* the run was aborted (see the report's safe_state) */

/* One step of a sequence. */
typedef struct hvx_step {
  ViReal64 voltage; /* volts, 0 or more */
  ViReal64 current; /* amperes, 0 or more: the current limit */
  ViReal64 dwell;   /* seconds the levels are held, 0 or more */
  ViReal64 ramp;    /* volts per second the voltage is ramped at; 0: set at once */
} hvx_step;

/* What a run is doing (hvx_progress.phase). */
#define HVX_PHASE_RAMP 0       /* a level is moving (or a step sets its levels) */
#define HVX_PHASE_DWELL 1      /* a step holds its levels */
#define HVX_PHASE_SAFE_STATE 2 /* after an abort or a failure: to 0 V, then output off */

/* A run's progress: at every step of a ramp, at the start of each sequence step, and at least
 * once a period while a step dwells. */
typedef struct hvx_progress {
  ViInt32 phase;          /* HVX_PHASE_... */
  ViBoolean step_started; /* VI_TRUE for the first report of a sequence step */
  ViInt64 step;           /* sequence: 1 to steps; a ramp: its step */
  ViInt64 steps;          /* sequence: steps per pass; a ramp: its planned steps */
  ViInt64 pass;           /* sequence: 1-based; a ramp: 0 */
  ViInt64 passes;         /* sequence: passes asked for, 0 for until aborted; a ramp: 0 */
  ViReal64 voltage;       /* the voltage set point last sent, volts */
  ViReal64 current;       /* the current limit last sent, amperes */
  ViReal64 target;        /* where the level goes: the ramp's target, the step's voltage */
  ViReal64 dwell;         /* sequence: the step's dwell, seconds */
  ViReal64 elapsed;       /* seconds since the run started */
  ViReal64 lateness;      /* seconds the last setting went out after its planned instant */
  ViReal64 max_lateness;  /* the largest lateness so far, seconds */
} hvx_progress;

/* Called on the run's thread with no lock of the session held (it may call the library, also
 * hvx_sequence_abort). Return 0 to go on, anything else to abort (ignored in the safe state). */
typedef ViInt32 (*hvx_progress_callback)(void* user, const hvx_progress* progress);

/* Options of a run; VI_NULL or all zero for the defaults. */
typedef struct hvx_run_options {
  ViReal64 period;                /* seconds between ramp steps and between abort checks, 0.001 to 10; 0: 0.02 */
  ViReal64 safe_rate;             /* volts per second of the safe state's ramp to 0 V, above 0; 0: 10 */
  hvx_progress_callback progress; /* may be VI_NULL */
  void* user;                     /* passed to progress */
} hvx_run_options;

typedef struct hvx_ramp_report {
  ViReal64 from;         /* the level the ramp started from */
  ViReal64 to;           /* its target */
  ViReal64 reached;      /* the level last set by the ramp (the target when it completed) */
  ViInt64 steps_planned; /* the plan's steps */
  ViInt64 steps_sent;    /* fewer when the run fell behind and skipped steps */
  ViReal64 planned;      /* seconds: |to - from| / rate */
  ViReal64 actual;       /* seconds until the last setting returned */
  ViReal64 end_drift;    /* actual - planned, seconds */
  ViReal64 max_lateness; /* the latest a step went out after its planned instant, seconds */
  ViBoolean aborted;     /* the ramp was aborted */
  ViBoolean safe_state;  /* the safe state was reached after an abort or a failure */
} hvx_ramp_report;

typedef struct hvx_sequence_report {
  ViInt64 steps_per_pass; /* the sequence's steps */
  ViInt64 steps_done;     /* steps whose dwell ended, over all passes */
  ViInt64 passes_done;    /* whole passes */
  ViInt64 step;           /* where the run was when it ended (1-based; 0 before the first) */
  ViInt64 pass;           /* the pass it was in (1-based) */
  ViReal64 planned;       /* seconds: the planned length of the steps done */
  ViReal64 actual;        /* seconds the run took (without the safe state) */
  ViReal64 end_drift;     /* actual - planned, seconds (meaningful when the run completed) */
  ViReal64 max_lateness;  /* the latest a step or ramp step started after its plan, seconds */
  ViBoolean aborted;      /* the run was aborted */
  ViBoolean safe_state;   /* the safe state was reached after an abort or a failure */
} hvx_sequence_report;

/* Ramps the voltage set point of channel to target (volts) at rate_per_s (volts per second).
 * options may be VI_NULL. Returns VI_SUCCESS; HALVX_ERROR_ABORTED; HALVX_ERROR_INVALID_VALUE (a
 * target below 0, above the instrument's maximum or not a number, a rate not above 0, a ramp
 * longer than 1000000 s, an option out of range); HALVX_ERROR_OPERATION_PENDING (a run already
 * goes on in the session); the driver's status of a failed call (the safe state then attempted);
 * channel-name statuses; HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_ramp_voltage(ViSession vi, ViConstString channel, ViReal64 target, ViReal64 rate_per_s,
                                         const hvx_run_options* options, hvx_ramp_report* report);

/* hvx_ramp_voltage for the current limit: target in amperes, rate_per_s in amperes per second.
 * An abort or failure still takes the voltage to 0 V and the output off. */
HALVX_EXPORT_C ViStatus hvx_ramp_current_limit(ViSession vi, ViConstString channel, ViReal64 target,
                                               ViReal64 rate_per_s, const hvx_run_options* options,
                                               hvx_ramp_report* report);

/* Runs count steps (1 or more) repeat times (0: until aborted). Returns as hvx_ramp_voltage;
 * also HALVX_ERROR_NULL_POINTER (steps) and HALVX_ERROR_INVALID_VALUE for a count or repeat out
 * of range and for a step that is no step (its index in the text). */
HALVX_EXPORT_C ViStatus hvx_sequence_run(ViSession vi, ViConstString channel, const hvx_step* steps, ViInt32 count,
                                         ViInt32 repeat, const hvx_run_options* options, hvx_sequence_report* report);

/* hvx_sequence_run with the steps of a CSV file: a header line "voltage,current,dwell" or
 * "voltage,current,dwell,ramp", then one step a line (blank lines and '#' lines skipped; plain
 * decimal numbers; an empty ramp field: no ramp). Also HALVX_ERROR_FILE_NOT_FOUND,
 * HALVX_ERROR_CANNOT_OPEN_FILE, HALVX_ERROR_READING_FILE, and HALVX_ERROR_INVALID_FILE_FORMAT
 * with "path:line: what" as its text; the file is read before anything is sent. */
HALVX_EXPORT_C ViStatus hvx_sequence_run_csv(ViSession vi, ViConstString channel, ViConstString path, ViInt32 repeat,
                                             const hvx_run_options* options, hvx_sequence_report* report);

/* Reads a sequence file as hvx_sequence_run_csv does, without a session: *count (may be VI_NULL)
 * receives the number of steps, and the first min(capacity, count) steps are copied to steps
 * (may be VI_NULL with capacity 0: only checks and counts). Returns VI_SUCCESS, or the file
 * statuses of hvx_sequence_run_csv with the text as the thread's error (halvx_GetError with
 * VI_NULL); HALVX_ERROR_INVALID_VALUE for a capacity below 0; HALVX_ERROR_NULL_POINTER. */
HALVX_EXPORT_C ViStatus hvx_sequence_read_csv(ViConstString path, hvx_step* steps, ViInt32 capacity, ViInt32* count);

/* Asks the ramp or sequence running in session vi to abort; it ends in the safe state. Safe to
 * call from any thread and from a signal handler (it only sets a flag, without locks). Returns
 * VI_SUCCESS whether or not a run was going on (a request while none runs is not kept); it checks
 * nothing else of vi. */
HALVX_EXPORT_C ViStatus hvx_sequence_abort(ViSession vi);

/* ---- Safety envelope and safe state -------------------------------------------------------
 * The safety envelope: limits every setting passes through on its way to the instrument, in the
 * driver, whatever the caller (halvx_ functions, attributes, the C++ interfaces, Python, the
 * CLI). A value outside is refused with HALVX_ERROR_SAFETY_ENVELOPE before anything is sent,
 * also in simulation; the error text names the limit and where it was set. The limits come from
 * three places and each limit takes the tightest of those that set it, so that a layer can only
 * narrow what another allowed: the configuration store (the driver session's data component
 * "Safety Envelope"), the option string's DriverSetup ("SafetyMaxVoltage=12",
 * "SafetyMaxCurrent", "SafetyMaxOvp", "SafetyMaxOcp", "SafetyOutputAllowed=false") and
 * hvx_set_safety_limit below. Raw writes (direct I/O, the formatted I/O object, `halvx raw`) do
 * not pass through it. See the user guide's "Safety envelope" and "Safe state".
 */
#define HALVX_ERROR_SAFETY_ENVELOPE ((ViStatus)0xBFFA4217u) /* a value outside the safety envelope */

/* The limits of the envelope (which). */
#define HVX_SAFETY_MAX_VOLTAGE 1    /* voltage level and triggered voltage level, volts */
#define HVX_SAFETY_MAX_CURRENT 2    /* current limit and triggered current limit, amperes */
#define HVX_SAFETY_MAX_OVP 3        /* over-voltage protection level, volts */
#define HVX_SAFETY_MAX_OCP 4        /* over-current protection level, amperes */
#define HVX_SAFETY_OUTPUT_ALLOWED 5 /* 1: the output may be enabled; 0: it may not */

/* Where the active value of a limit was set (source). */
#define HVX_SAFETY_SOURCE_NONE 0          /* the limit is not set */
#define HVX_SAFETY_SOURCE_STORE 1         /* the configuration store's driver session */
#define HVX_SAFETY_SOURCE_OPTION_STRING 2 /* DriverSetup of the option string */
#define HVX_SAFETY_SOURCE_PROGRAM 3       /* hvx_set_safety_limit */

/* The active value of a limit and its source. A limit that is not set gives *source
 * HVX_SAFETY_SOURCE_NONE and *value 0 (HVX_SAFETY_OUTPUT_ALLOWED: 1). value and source may each
 * be VI_NULL. Returns VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (which unknown);
 * HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_get_safety_limit(ViSession vi, ViInt32 which, ViReal64* value, ViInt32* source);

/* Sets the program's value of a limit for this session (until halvx_close): it applies when it
 * is tighter than the store's and the option string's. HVX_SAFETY_OUTPUT_ALLOWED takes 0 or 1;
 * the others a finite number. Settings already on the instrument are not changed. Returns
 * VI_SUCCESS; HALVX_ERROR_INVALID_VALUE (which unknown, a value that is not finite, or not 0 or 1
 * for HVX_SAFETY_OUTPUT_ALLOWED); HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_set_safety_limit(ViSession vi, ViInt32 which, ViReal64 value);

/* Drops the program's value of a limit (the store's and the option string's stay). Returns
 * VI_SUCCESS (also when none was set); HALVX_ERROR_INVALID_VALUE; HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_clear_safety_limit(ViSession vi, ViInt32 which);

/* Takes the session's output to the safe state now: the voltage level ramps down to 0 V at the
 * session's ramp rate (DriverSetup "SafeStateRampRate", volts per second, default 1), then the
 * output is switched off. Works whether or not the safe state is switched on for the session
 * ("SafeState=true" decides only what happens when the program ends without halvx_close). A
 * simulated session sets its cached values (0 V, output off) without a ramp. Blocks for the
 * ramp's length (present level / rate, at most 600 s; a faster rate is taken when longer).
 * Returns VI_SUCCESS; the status of the I/O that failed (the output is then switched off
 * if the connection still allows it); HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_enter_safe_state(ViSession vi);

/* Whether the session takes the safe state when the program ends without halvx_close
 * (DriverSetup "SafeState", or the store's "Safety Envelope" child of that name), and its ramp
 * rate in volts per second. Either pointer may be VI_NULL. Language bindings that close sessions
 * themselves at exit (the Python package) call it to run hvx_enter_safe_state first. Returns
 * VI_SUCCESS; HALVX_ERROR_INVALID_SESSION_HANDLE. */
HALVX_EXPORT_C ViStatus hvx_get_safe_state(ViSession vi, ViBoolean* enabled, ViReal64* ramp_rate);

#ifdef __cplusplus
}
#endif

#endif /* HALVX_EXTENSIONS_H */
