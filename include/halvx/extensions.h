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

#ifdef __cplusplus
}
#endif

#endif /* HALVX_EXTENSIONS_H */
