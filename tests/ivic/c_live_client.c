/* A C99 client of libhalvx.so against a live emulator: the resource comes from the command
 * line. Opens with IdQuery and reset, sets and reads back the output, measures, reads the error
 * queue, resets and closes; a reply that never comes; then several threads, each with sessions
 * of its own. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "halvx.h"

static int g_failures = 0;
static const char* g_resource = NULL;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++g_failures;                                                            \
    }                                                                          \
  } while (0)

static int Ok(ViSession vi, ViStatus status, const char* what) {
  if (status == VI_SUCCESS) return 1;
  {
    ViStatus code = 0;
    char text[256] = "";
    halvx_GetError(vi, &code, sizeof text, text);
    fprintf(stderr, "%s: 0x%08X %s\n", what, (unsigned)status, text);
  }
  ++g_failures;
  return 0;
}

static void Workflow(void) {
  ViSession vi = 0;
  ViReal64 level = 0, current = -1, voltage = -1;
  ViInt32 code = 0;
  ViChar message[256] = "";
  ViChar model[256] = "";
  if (!Ok(0, halvx_InitWithOptions(g_resource, VI_TRUE, VI_TRUE, "QueryInstrStatus=true", &vi), "init")) return;
  Ok(vi, halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model), "model");
  CHECK(strncmp(model, "HLX-1", 5) == 0);
  Ok(vi, halvx_ConfigureVoltageLevel(vi, "OutputChannel1", 5.0), "voltage");
  Ok(vi, halvx_SetAttributeViReal64(vi, "", IVIDCPWR_ATTR_CURRENT_LIMIT, 1.0), "current limit");
  Ok(vi, halvx_GetAttributeViReal64(vi, "OutputChannel1", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &level), "read voltage");
  if (level != 5.0) fprintf(stderr, "voltage level read back as %g\n", level);
  CHECK(level == 5.0);
  Ok(vi, halvx_ConfigureOutputEnabled(vi, "", VI_TRUE), "enable");
  Ok(vi, halvx_MeasureAll(vi, "", &current, &voltage), "measure");
  CHECK(voltage >= 0.0 && voltage <= 5.0 + 1e-6);
  Ok(vi, halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &level), "measure voltage");
  Ok(vi, halvx_error_query(vi, &code, message), "error query");
  CHECK(code == 0);
  Ok(vi, halvx_reset(vi), "reset");
  Ok(vi, halvx_close(vi), "close");
}

/* A reply the instrument does not send is VISA's time-out status, with its description, within
 * the IoTimeout the session was opened with; the session answers again afterwards. */
static void TimeOut(void) {
  static const char kNoReply[] = "SIM:FAULT:NOR ON,1\n";
  ViSession vi = 0;
  ViInt64 written = 0;
  ViReal64 level = 0;
  ViStatus code = 0;
  ViChar text[512] = "";
  if (!Ok(0, halvx_InitWithOptions(g_resource, VI_FALSE, VI_FALSE, "IoTimeout=400", &vi), "init with IoTimeout"))
    return;
  Ok(vi, halvx_viWrite(vi, (ViInt64)strlen(kNoReply), (ViConstBuf)kNoReply, &written), "fault");
  CHECK(halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &level) == (ViStatus)0xBFFF0015u);
  CHECK(halvx_GetError(vi, &code, sizeof text, text) == VI_SUCCESS);
  CHECK(code == (ViStatus)0xBFFF0015u);
  CHECK(strstr(text, "Timeout expired before the operation completed") == text);
  CHECK(strstr(text, "400 ms") != NULL);
  Ok(vi, halvx_SetAttributeViInt32(vi, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, 3000), "longer time-out");
  Ok(vi, halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &level), "measure after the time-out");
  Ok(vi, halvx_close(vi), "close after the time-out");
}

/* Sessions of their own on the one instrument: nothing that another thread's reads depend on. */
static void* Worker(void* arg) {
  int i;
  (void)arg;
  for (i = 0; i < 3; ++i) {
    ViSession vi = 0;
    ViReal64 current = -1, voltage = -1;
    ViChar model[256] = "";
    if (!Ok(0, halvx_InitWithOptions(g_resource, VI_TRUE, VI_FALSE, "", &vi), "thread init")) continue;
    Ok(vi, halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model), "thread model");
    CHECK(strncmp(model, "HLX-1", 5) == 0);
    Ok(vi, halvx_MeasureAll(vi, "", &current, &voltage), "thread measure");
    CHECK(voltage >= 0.0);
    Ok(vi, halvx_close(vi), "thread close");
  }
  return NULL;
}

int main(int argc, char** argv) {
  pthread_t threads[3];
  int i;
  if (argc != 2) {
    fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
    return 2;
  }
  g_resource = argv[1];
  Workflow();
  TimeOut();
  for (i = 0; i < 3; ++i) pthread_create(&threads[i], NULL, Worker, NULL);
  for (i = 0; i < 3; ++i) pthread_join(threads[i], NULL);
  if (g_failures) fprintf(stderr, "%d checks failed\n", g_failures);
  return g_failures ? 1 : 0;
}
