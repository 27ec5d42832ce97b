/* A C99 client of the ramp and sequence functions (halvx/extensions.h) against a live emulator
 * over the raw socket, in real time: a ramp's timing and drift within a stated bound, a current
 * ramp, a repeated sequence whose set points the emulator holds at each step, aborts from
 * another thread and from a SIGINT handler ending at 0 V with the output off, one run at a time,
 * and bad input refused before anything is sent. Exit 0 when all held.
 *
 *   workbench_client RESOURCE SCRATCH_DIR
 *
 * Timing bound: a 2 V ramp at 10 V/s (0.2 s, ten 20 ms steps) must end no earlier than planned
 * and at most 100 ms later, on a loaded two-core machine; a 4 V ramp (forty steps at 10 ms) the
 * same 100 ms, since lateness must not add up. */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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
    char text[1024] = "";
    halvx_GetError(vi, &code, sizeof text, text);
    fprintf(stderr, "%s: 0x%08X %s\n", what, (unsigned)status, text);
  }
  ++g_failures;
  return 0;
}

/* The session's (VI_NULL: the thread's) error text holds needle. */
static int ErrorSays(ViSession vi, const char* needle) {
  ViStatus code = 0;
  char text[1024] = "";
  halvx_GetError(vi, &code, sizeof text, text);
  if (strstr(text, needle)) return 1;
  fprintf(stderr, "error text '%s' lacks '%s'\n", text, needle);
  return 0;
}

/* The emulator's answer to a query, through the session's direct I/O. */
static double Ask(ViSession vi, const char* query) {
  char reply[256] = "";
  ViInt64 n = 0;
  if (!Ok(vi, halvx_viWrite(vi, (ViInt64)strlen(query), (ViConstBuf)query, &n), query)) return -1;
  if (!Ok(vi, halvx_viRead(vi, (ViInt32)sizeof reply - 1, (ViBuf)reply, &n), query)) return -1;
  reply[n] = '\0';
  return atof(reply);
}

static void WriteFile(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  CHECK(f != NULL);
  if (!f) return;
  fputs(text, f);
  fclose(f);
}

static void Ramps(ViSession vi) {
  hvx_run_options options;
  hvx_ramp_report report;
  memset(&options, 0, sizeof options);
  Ok(vi, halvx_ConfigureVoltageLevel(vi, "", 0), "0 V");
  CHECK(Ok(vi, hvx_ramp_voltage(vi, "", 2, 10, NULL, &report), "ramp 2 V"));
  CHECK(report.from == 0 && report.to == 2 && report.reached == 2);
  CHECK(report.steps_planned == 10 && report.steps_sent == 10);
  CHECK(report.planned > 0.2 - 1e-9 && report.planned < 0.2 + 1e-9);
  CHECK(report.actual >= 0.2 && report.actual <= 0.3);
  CHECK(report.end_drift >= 0 && report.end_drift <= 0.1);
  CHECK(!report.aborted && !report.safe_state);
  CHECK(Ask(vi, "VOLT?\n") == 2);
  fprintf(stderr, "2 V at 10 V/s: %.4f s, end drift %.4f s, largest lateness %.4f s\n", report.actual, report.end_drift,
          report.max_lateness);

  /* Down, finer steps: lateness does not add up over forty steps. */
  options.period = 0.01;
  CHECK(Ok(vi, hvx_ramp_voltage(vi, "", 6, 10, &options, &report), "ramp 6 V"));
  CHECK(Ok(vi, hvx_ramp_voltage(vi, "", 2, 10, &options, &report), "ramp back to 2 V"));
  CHECK(report.steps_planned == 40);
  CHECK(report.end_drift >= 0 && report.end_drift <= 0.1);
  fprintf(stderr, "4 V down at 10 V/s in 10 ms steps: %.4f s, end drift %.4f s\n", report.actual, report.end_drift);

  /* The current limit, by its own function. */
  Ok(vi, halvx_SetCurrentLimit2(vi, "", 1.0), "1 A");
  CHECK(Ok(vi, hvx_ramp_current_limit(vi, "", 0.5, 5, NULL, &report), "current ramp"));
  CHECK(report.from == 1 && report.reached == 0.5 && report.steps_planned == 5);
  CHECK(Ask(vi, "CURR?\n") == 0.5);
}

/* What each step start found in the emulator. */
struct Seen {
  ViSession vi;
  int starts;
  double volts[16], amps[16];
  long pass[16], step[16];
};

static ViInt32 Record(void* user, const hvx_progress* p) {
  struct Seen* seen = (struct Seen*)user;
  if (p->step_started && seen->starts < 16) {
    /* The callback holds no lock: it may ask the emulator itself. */
    seen->volts[seen->starts] = Ask(seen->vi, "VOLT?\n");
    seen->amps[seen->starts] = Ask(seen->vi, "CURR?\n");
    seen->pass[seen->starts] = (long)p->pass;
    seen->step[seen->starts] = (long)p->step;
    ++seen->starts;
  }
  return 0;
}

static void Sequence(ViSession vi, const char* dir) {
  hvx_step steps[3] = {{3, 1, 0.05, 0}, {5, 0.5, 0.02, 100}, {1, 0.25, 0, 0}};
  hvx_run_options options;
  hvx_sequence_report report;
  struct Seen seen;
  char path[512];
  hvx_step read[3];
  ViInt32 count = 0;
  memset(&options, 0, sizeof options);
  memset(&seen, 0, sizeof seen);
  seen.vi = vi;
  options.progress = Record;
  options.user = &seen;
  Ok(vi, halvx_SetEnabled(vi, "", VI_FALSE), "output off");
  CHECK(Ok(vi, hvx_sequence_run(vi, "", steps, 3, 2, &options, &report), "sequence"));
  CHECK(report.steps_per_pass == 3 && report.steps_done == 6 && report.passes_done == 2);
  CHECK(!report.aborted && report.end_drift <= 0.1);
  CHECK(seen.starts == 6);
  {
    int i;
    for (i = 0; i < 6 && i < seen.starts; ++i) {
      CHECK(seen.pass[i] == 1 + i / 3 && seen.step[i] == 1 + i % 3);
      /* A step with a ramp starts from the level before it, the others at their own. */
      CHECK(seen.volts[i] == steps[i % 3 == 1 ? 0 : i % 3].voltage);
      CHECK(seen.amps[i] == steps[i % 3].current);
    }
  }
  CHECK(Ask(vi, "VOLT?\n") == 1 && Ask(vi, "CURR?\n") == 0.25 && Ask(vi, "OUTP?\n") == 1);

  /* From a file; read back without a session. */
  snprintf(path, sizeof path, "%s/steps.csv", dir);
  WriteFile(path, "voltage,current,dwell,ramp\n# warm-up\n2,1,0.01,\n4,1,0.01,50\n");
  CHECK(Ok(0, hvx_sequence_read_csv(path, read, 3, &count), "read csv"));
  CHECK(count == 2 && read[1].voltage == 4 && read[1].ramp == 50 && read[0].ramp == 0);
  CHECK(Ok(0, hvx_sequence_read_csv(path, NULL, 0, &count), "count csv") && count == 2);
  CHECK(Ok(vi, hvx_sequence_run_csv(vi, "", path, 1, NULL, &report), "sequence from csv"));
  CHECK(report.steps_done == 2 && Ask(vi, "VOLT?\n") == 4);
}

/* ---- Aborts ---- */

static ViSession g_vi = 0;
static volatile sig_atomic_t g_signalled = 0;

static void OnSigint(int signal_number) {
  (void)signal_number;
  g_signalled = 1;
  hvx_sequence_abort(g_vi); /* a flag, no lock: fine in a handler */
}

struct Aborter {
  ViSession vi;
  int useSignal;
  pthread_mutex_t lock;
  pthread_cond_t started;
  int go;
};

static void* Abort(void* p) {
  struct Aborter* a = (struct Aborter*)p;
  pthread_mutex_lock(&a->lock);
  while (!a->go) pthread_cond_wait(&a->started, &a->lock);
  pthread_mutex_unlock(&a->lock);
  if (a->useSignal)
    kill(getpid(), SIGINT);
  else
    hvx_sequence_abort(a->vi);
  return NULL;
}

/* The second step's start lets the aborter go. */
static ViInt32 StartAborter(void* user, const hvx_progress* p) {
  struct Aborter* a = (struct Aborter*)user;
  if (p->step_started && p->step == 2) {
    pthread_mutex_lock(&a->lock);
    a->go = 1;
    pthread_cond_signal(&a->started);
    pthread_mutex_unlock(&a->lock);
  }
  return 0;
}

static void Aborts(ViSession vi) {
  /* A long dwell, forever: only an abort ends it. */
  hvx_step steps[2] = {{4, 1, 0.05, 0}, {6, 1, 30, 0}};
  int useSignal;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnSigint;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, NULL);
  g_vi = vi;
  for (useSignal = 0; useSignal < 2; ++useSignal) {
    struct Aborter a;
    pthread_t thread;
    hvx_run_options options;
    hvx_sequence_report report;
    ViStatus status;
    fprintf(stderr, "-- abort %s\n", useSignal ? "by SIGINT" : "from another thread");
    memset(&options, 0, sizeof options);
    a.vi = vi;
    a.useSignal = useSignal;
    a.go = 0;
    pthread_mutex_init(&a.lock, NULL);
    pthread_cond_init(&a.started, NULL);
    options.progress = StartAborter;
    options.user = &a;
    options.safe_rate = 200;
    CHECK(pthread_create(&thread, NULL, Abort, &a) == 0);
    status = hvx_sequence_run(vi, "", steps, 2, 0, &options, &report);
    pthread_join(thread, NULL);
    CHECK(status == HALVX_ERROR_ABORTED);
    CHECK(ErrorSays(vi, "sequence at step 2 of 2, pass 1 aborted; the output is in the safe state"));
    CHECK(report.aborted && report.safe_state && report.step == 2 && report.steps_done == 1);
    CHECK(report.actual < 5); /* not the 30 s dwell */
    CHECK(Ask(vi, "VOLT?\n") == 0 && Ask(vi, "OUTP?\n") == 0);
    if (useSignal) CHECK(g_signalled);
    pthread_mutex_destroy(&a.lock);
    pthread_cond_destroy(&a.started);
  }
  signal(SIGINT, SIG_DFL);
  /* An abort while nothing runs is not kept for the next run. */
  CHECK(hvx_sequence_abort(vi) == VI_SUCCESS);
  CHECK(Ok(vi, hvx_ramp_voltage(vi, "", 1, 100, NULL, NULL), "ramp after a stray abort"));
}

/* One run at a time: a second one in the same session is refused while the first goes on. */
static ViInt32 TrySecondRun(void* user, const hvx_progress* p) {
  ViSession vi = *(ViSession*)user;
  if (p->step_started) {
    CHECK(hvx_ramp_voltage(vi, "", 1, 10, NULL, NULL) == HALVX_ERROR_OPERATION_PENDING);
    CHECK(ErrorSays(vi, "a ramp or sequence already runs in this session"));
    return 1; /* and abort the first */
  }
  return 0;
}

static void OneAtATime(ViSession vi) {
  hvx_step step = {2, 1, 10, 0};
  hvx_run_options options;
  memset(&options, 0, sizeof options);
  options.progress = TrySecondRun;
  options.user = &vi;
  CHECK(hvx_sequence_run(vi, "", &step, 1, 1, &options, NULL) == HALVX_ERROR_ABORTED);
}

static void BadInput(ViSession vi, const char* dir) {
  hvx_step step = {2, 1, 0, 0};
  hvx_step bad = {2, -1, 0, 0};
  hvx_run_options options;
  hvx_ramp_report report;
  char path[512];
  ViInt32 count = 7;
  memset(&options, 0, sizeof options);
  Ok(vi, halvx_ConfigureVoltageLevel(vi, "", 1.5), "1.5 V");

  CHECK(hvx_ramp_voltage(vi, "", 500, 10, NULL, &report) == HALVX_ERROR_INVALID_VALUE);
  CHECK(ErrorSays(vi, "above the instrument's maximum of"));
  CHECK(report.steps_sent == 0 && !report.aborted);
  CHECK(hvx_ramp_voltage(vi, "", -1, 10, NULL, NULL) == HALVX_ERROR_INVALID_VALUE);
  CHECK(hvx_ramp_voltage(vi, "", 1, 0, NULL, NULL) == HALVX_ERROR_INVALID_VALUE);
  options.period = 20; /* seconds: far too long */
  CHECK(hvx_ramp_voltage(vi, "", 1, 10, &options, NULL) == HALVX_ERROR_INVALID_VALUE);
  CHECK(ErrorSays(vi, "period 20 s"));
  options.period = 0;
  options.safe_rate = -1;
  CHECK(hvx_ramp_voltage(vi, "", 1, 10, &options, NULL) == HALVX_ERROR_INVALID_VALUE);
  CHECK(hvx_ramp_voltage(vi, "nosuch", 1, 10, NULL, NULL) < 0);
  CHECK(hvx_sequence_run(vi, "", NULL, 1, 1, NULL, NULL) == HALVX_ERROR_NULL_POINTER);
  CHECK(hvx_sequence_run(vi, "", &step, 0, 1, NULL, NULL) == HALVX_ERROR_INVALID_VALUE);
  CHECK(hvx_sequence_run(vi, "", &step, 1, -1, NULL, NULL) == HALVX_ERROR_INVALID_VALUE);
  CHECK(hvx_sequence_run(vi, "", &bad, 1, 1, NULL, NULL) == HALVX_ERROR_INVALID_VALUE);
  CHECK(ErrorSays(vi, "step 1: current -1 must be a number of 0 or more"));
  CHECK(hvx_sequence_run_csv(vi, "", NULL, 1, NULL, NULL) == HALVX_ERROR_NULL_POINTER);

  snprintf(path, sizeof path, "%s/missing.csv", dir);
  CHECK(hvx_sequence_run_csv(vi, "", path, 1, NULL, NULL) == HALVX_ERROR_FILE_NOT_FOUND);
  snprintf(path, sizeof path, "%s/bad.csv", dir);
  WriteFile(path, "voltage,current,dwell\n1,1,1\n2,x,1\n");
  CHECK(hvx_sequence_run_csv(vi, "", path, 1, NULL, NULL) == HALVX_ERROR_INVALID_FILE_FORMAT);
  CHECK(ErrorSays(vi, "bad.csv:3: bad number 'x' for current"));
  CHECK(hvx_sequence_read_csv(path, NULL, 0, &count) == HALVX_ERROR_INVALID_FILE_FORMAT);
  CHECK(count == 0 && ErrorSays(VI_NULL, "bad.csv:3: bad number 'x' for current"));
  CHECK(hvx_sequence_read_csv(path, NULL, -1, NULL) == HALVX_ERROR_INVALID_VALUE);
  /* None of it reached the instrument. */
  CHECK(Ask(vi, "VOLT?\n") == 1.5);
}

int main(int argc, char** argv) {
  ViSession vi = 0;
  if (argc != 3) {
    fprintf(stderr, "usage: %s RESOURCE SCRATCH_DIR\n", argv[0]);
    return 2;
  }
  if (!Ok(0, halvx_InitWithOptions((ViRsrc)argv[1], VI_TRUE, VI_TRUE, "QueryInstrStatus=true", &vi), "init")) return 1;
  Ramps(vi);
  Sequence(vi, argv[2]);
  Aborts(vi);
  OneAtATime(vi);
  BadInput(vi, argv[2]);
  Ok(vi, halvx_close(vi), "close");
  CHECK(hvx_ramp_voltage(vi, "", 1, 10, NULL, NULL) == HALVX_ERROR_INVALID_SESSION_HANDLE);
  if (g_failures) fprintf(stderr, "%d check(s) failed\n", g_failures);
  return g_failures ? 1 : 0;
}
