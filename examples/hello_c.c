/* hello_c: the driver from C through its IVI-C interface: open a session, set 5 V and 0.5 A,
 * switch the output on, measure, read the error queue and close.
 *
 *   hello_c                                   a simulated supply
 *   hello_c TCPIP0::127.0.0.1::5025::SOCKET   a live one (halvx-sim or a real supply)
 */
#include <stdio.h>

#include "halvx.h"

/* Prints a failing call's status and the driver's description; returns non-zero on error. */
static int check(ViSession vi, ViStatus status, const char* what) {
  ViStatus code = 0;
  char text[512] = "";
  if (status >= 0) return 0;
  halvx_GetError(vi, &code, (ViInt32)sizeof text, text);
  fprintf(stderr, "hello_c: %s failed: 0x%08X %s\n", what, (unsigned)status, text);
  return 1;
}

int main(int argc, char** argv) {
  const char* resource = argc > 1 ? argv[1] : "TCPIP0::192.0.2.1::5025::SOCKET";
  const char* options = argc > 1 ? "" : "Simulate=true";
  ViSession vi = 0;
  ViReal64 volts = 0, amperes = 0;
  ViInt32 error = 0;
  char model[256] = "", message[256] = "";
  int failed = 0;

  if (check(VI_NULL, halvx_InitWithOptions(resource, VI_TRUE, VI_TRUE, options, &vi), "init")) return 1;
  failed |=
      check(vi, halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, (ViInt32)sizeof model, model), "model");
  failed |= check(vi, halvx_ConfigureVoltageLevel(vi, "", 5.0), "voltage");
  failed |= check(vi, halvx_ConfigureCurrentLimit(vi, "", IVIDCPWR_VAL_CURRENT_REGULATE, 0.5), "current limit");
  failed |= check(vi, halvx_ConfigureOutputEnabled(vi, "", VI_TRUE), "output on");
  failed |= check(vi, halvx_MeasureAll(vi, "", &amperes, &volts), "measure");
  failed |= check(vi, halvx_error_query(vi, &error, message), "error query");
  if (!failed) printf("model %s: %.3f V, %.3f A; error queue: %d \"%s\"\n", model, volts, amperes, (int)error, message);
  failed |= check(vi, halvx_ConfigureOutputEnabled(vi, "", VI_FALSE), "output off");
  failed |= check(vi, halvx_close(vi), "close");
  return failed;
}
