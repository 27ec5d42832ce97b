/* A C99 client of the service-request functions (halvx/extensions.h) against a live emulator,
 * over each resource given on the command line (a raw socket, VXI-11, a serial line): a trip
 * wakes the waiter with its status byte, a wait with nothing pending times out, another thread
 * keeps using the session while one waits, disable and close end a wait with their statuses;
 * wrong arguments, a simulated session and a stale handle are refused. Exit 0 when all held. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "halvx/extensions.h"

static int g_failures = 0;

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
    char text[512] = "";
    halvx_GetError(vi, &code, sizeof text, text);
    fprintf(stderr, "%s: 0x%08X %s\n", what, (unsigned)status, text);
  }
  ++g_failures;
  return 0;
}

static void Send(ViSession vi, const char* command) {
  ViInt64 written = 0;
  Ok(vi, halvx_viWrite(vi, (ViInt64)strlen(command), (ViConstBuf)command, &written), command);
}

/* The session's error text holds needle. */
static int ErrorSays(ViSession vi, const char* needle) {
  ViStatus code = 0;
  char text[512] = "";
  halvx_GetError(vi, &code, sizeof text, text);
  if (strstr(text, needle)) return 1;
  fprintf(stderr, "error text '%s' lacks '%s'\n", text, needle);
  return 0;
}

struct Waiter {
  ViSession vi;
  ViInt32 timeout;
  ViStatus status;
  ViInt16 stb;
};

static void* Wait(void* p) {
  struct Waiter* w = (struct Waiter*)p;
  w->status = hvx_wait_service_request(w->vi, w->timeout, &w->stb);
  return NULL;
}

static void Live(const char* resource) {
  ViSession vi = 0;
  ViInt16 stb = 0;
  ViChar model[256] = "";
  struct Waiter waiter;
  pthread_t thread;
  fprintf(stderr, "-- %s\n", resource);
  if (!Ok(0, halvx_InitWithOptions((ViRsrc)resource, VI_FALSE, VI_TRUE, "QueryInstrStatus=false", &vi), "init")) return;
  Send(vi, "*CLS;*SRE 0;:STAT:QUES:ENAB 1;:OUTP:PROT:CLE\n");
  Ok(vi, hvx_set_service_request_poll_interval(vi, 10), "poll interval");
  Ok(vi, hvx_enable_service_request(vi), "enable");
  Ok(vi, hvx_enable_service_request(vi), "enable again");

  /* Nothing pending: a time-out, with the VISA layer's status and text. */
  CHECK(hvx_wait_service_request(vi, 50, &stb) == HALVX_VISA_ERROR_TMO);
  CHECK(stb == -1);
  CHECK(ErrorSays(vi, "no service request within 50 ms"));
  {
    ViChar message[256] = "";
    CHECK(halvx_error_message(vi, HALVX_VISA_ERROR_TMO, message) == VI_SUCCESS);
    CHECK(strstr(message, "Timeout") != NULL);
  }

  /* A protection trip wakes the waiter with its status byte. */
  Send(vi, "*SRE 8\n");
  Send(vi, "SIM:TRIP OVP\n");
  CHECK(Ok(vi, hvx_wait_service_request(vi, 5000, &stb), "wait for the trip"));
  CHECK((stb & 0x48) == 0x48);

  /* One thread waits without limit while this one keeps calling; the disable ends the wait. */
  waiter.vi = vi;
  waiter.timeout = -1;
  waiter.status = 0;
  waiter.stb = 0;
  CHECK(pthread_create(&thread, NULL, Wait, &waiter) == 0);
  CHECK(Ok(vi, halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model), "model"));
  CHECK(strncmp(model, "HLX-", 4) == 0);
  Ok(vi, hvx_disable_service_request(vi), "disable");
  pthread_join(thread, NULL);
  CHECK(waiter.status == HALVX_VISA_ERROR_NENABLED);
  CHECK(waiter.stb == -1);
  CHECK(hvx_wait_service_request(vi, 0, &stb) == HALVX_VISA_ERROR_NENABLED);
  Ok(vi, hvx_disable_service_request(vi), "disable again");

  /* Enabled again, a waiter is ended by the close. */
  Send(vi, "*CLS;:OUTP:PROT:CLE;*SRE 0\n");
  Ok(vi, hvx_enable_service_request(vi), "enable after disable");
  waiter.status = 0;
  CHECK(pthread_create(&thread, NULL, Wait, &waiter) == 0);
  CHECK(Ok(vi, halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model), "model"));
  Ok(vi, halvx_close(vi), "close");
  pthread_join(thread, NULL);
  /* Woken by the close; a waiter that only started while the close ran is told so alike, and
   * one that came after it finds no session. */
  CHECK(waiter.status == HALVX_VISA_ERROR_INV_OBJECT || waiter.status == HALVX_ERROR_INVALID_SESSION_HANDLE);
  CHECK(hvx_wait_service_request(vi, 0, &stb) == HALVX_ERROR_INVALID_SESSION_HANDLE);
}

static void Refusals(void) {
  ViSession vi = 0;
  ViInt16 stb = 0;
  if (!Ok(0, halvx_InitWithOptions("TCPIP0::192.0.2.1::5025::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", &vi),
          "simulated init"))
    return;
  CHECK(hvx_enable_service_request(vi) == HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  CHECK(ErrorSays(vi, "hvx_enable_service_request"));
  CHECK(hvx_wait_service_request(vi, 0, &stb) == HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  CHECK(hvx_disable_service_request(vi) == HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  CHECK(hvx_set_service_request_poll_interval(vi, 100) == HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  CHECK(hvx_wait_service_request(vi, -2, &stb) == HALVX_ERROR_INVALID_VALUE);
  CHECK(ErrorSays(vi, "timeout_ms -2"));
  CHECK(hvx_set_service_request_poll_interval(vi, 0) == HALVX_ERROR_INVALID_VALUE);
  CHECK(hvx_set_service_request_poll_interval(vi, 3600001) == HALVX_ERROR_INVALID_VALUE);
  Ok(vi, halvx_close(vi), "close simulated");
  CHECK(hvx_enable_service_request(vi) == HALVX_ERROR_INVALID_SESSION_HANDLE);
  CHECK(hvx_wait_service_request(12345, 0, NULL) == HALVX_ERROR_INVALID_SESSION_HANDLE);
}

int main(int argc, char** argv) {
  int i;
  Refusals();
  for (i = 1; i < argc; ++i) Live(argv[i]);
  if (g_failures) fprintf(stderr, "%d check(s) failed\n", g_failures);
  return g_failures ? 1 : 0;
}
