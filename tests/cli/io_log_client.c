/* A C99 client of the I/O log (halvx/extensions.h), driven by cli_test.py:
 *
 *   io_log_client RESOURCE handler     lines through a handler, printed "line: <line>"; then the
 *                                      handler is removed and a second session logs nothing
 *   io_log_client RESOURCE file PATH   lines appended to PATH; then the log is switched off
 *   io_log_client RESOURCE env         nothing set here: HALVX_IO_LOG decides
 *   io_log_client RESOURCE bad PATH    a file that cannot be opened is refused with its reason
 *
 * Each mode opens a session, reads the identity and measures; exit 0 when all went as expected.
 */
#include <stdio.h>
#include <string.h>

#include "halvx/extensions.h"

static int g_lines = 0;

static void Collect(void* context, const char* line) {
  int* calls = (int*)context;
  ++*calls;
  ++g_lines;
  printf("line: %s\n", line);
}

/* One session: open, a query, a measurement, close. */
static int Session(const char* resource) {
  ViSession vi = 0;
  ViChar model[256] = "";
  ViReal64 volts = 0, amperes = 0;
  if (halvx_InitWithOptions(resource, VI_FALSE, VI_FALSE, "QueryInstrStatus=false", &vi) != VI_SUCCESS) return 0;
  if (halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, (ViInt32)sizeof model, model) < 0 ||
      halvx_MeasureAll(vi, "", &amperes, &volts) < 0) {
    halvx_close(vi);
    return 0;
  }
  return halvx_close(vi) == VI_SUCCESS;
}

int main(int argc, char** argv) {
  int calls = 0;
  if (argc < 3) return 2;
  if (strcmp(argv[2], "handler") == 0) {
    int before = 0;
    if (hvx_set_io_log_handler(Collect, &calls) != VI_SUCCESS || !Session(argv[1])) return 1;
    before = calls;
    if (hvx_set_io_log_handler(NULL, NULL) != VI_SUCCESS || !Session(argv[1])) return 1;
    printf("calls: %d, after removal: %d\n", before, calls - before);
    return before > 0 && calls == before && g_lines == calls ? 0 : 1;
  }
  if (strcmp(argv[2], "file") == 0 && argc == 4) {
    if (hvx_set_io_log_file(argv[3]) != VI_SUCCESS || !Session(argv[1])) return 1;
    return hvx_set_io_log_file(NULL) == VI_SUCCESS && Session(argv[1]) ? 0 : 1;
  }
  if (strcmp(argv[2], "env") == 0) return Session(argv[1]) ? 0 : 1;
  if (strcmp(argv[2], "bad") == 0 && argc == 4) {
    ViStatus code = 0;
    ViChar text[512] = "";
    const ViStatus status = hvx_set_io_log_file(argv[3]);
    halvx_GetError(VI_NULL, &code, (ViInt32)sizeof text, text);
    printf("status: 0x%08X, error: %s\n", (unsigned)status, text);
    return status == HALVX_ERROR_CANNOT_OPEN_FILE && code == status && strstr(text, argv[3]) != NULL ? 0 : 1;
  }
  return 2;
}
