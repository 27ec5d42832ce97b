/* A C99 client of libhalvx.so through halvx.h only: a simulated session, attributes through
 * channel names, functions, errors and messages, the buffer rule, opens that fail, what the driver
 * does not support, and calls from threads. */
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "halvx.h"

/* Counts every failed check across all tests; main turns any nonzero count into exit status 1. */
static int g_failures = 0;

/* Records a failed condition with its file, line and source text, then carries on, so one run
   reports every failure; the do/while(0) keeps the macro a single statement after an unbraced if. */
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++g_failures;                                                            \
    }                                                                          \
  } while (0)

/* Evaluates expr exactly once into got_ and compares it with expected cast to ViStatus, so plain
   literals such as 0 or 6 compare correctly with negative error statuses; both values print in
   hex. */
#define CHECK_STATUS(expr, expected)                                                                         \
  do {                                                                                                       \
    ViStatus got_ = (expr);                                                                                  \
    if (got_ != (ViStatus)(expected)) {                                                                      \
      fprintf(stderr, "%s:%d: %s gave 0x%08X, expected 0x%08X\n", __FILE__, __LINE__, #expr, (unsigned)got_, \
              (unsigned)(expected));                                                                         \
      ++g_failures;                                                                                          \
    }                                                                                                        \
  } while (0)

/* The resource that every simulated session and every thread opens; TestFailedOpens builds its own
   resource for a port that refuses connections. */
static const char* kResource = "TCPIP0::127.0.0.1::5025::SOCKET";

/* Opens a simulated session and counts a failure if the status is not success or the handle stays
   0; the caller owns the handle and must close it. */
static ViSession OpenSimulated(void) {
  ViSession vi = 0;
  CHECK_STATUS(halvx_InitWithOptions(kResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi), VI_SUCCESS);
  CHECK(vi != 0);
  return vi;
}

/* Reads the session's stored error and compares both its code and its exact text; the 256-byte
   buffer must hold the whole description, because a truncated one would not match. */
static void ExpectError(ViSession vi, ViStatus code, const char* text) {
  ViStatus stored = 0;
  char description[256] = "";
  CHECK_STATUS(halvx_GetError(vi, &stored, sizeof description, description), VI_SUCCESS);
  CHECK_STATUS(stored, code);
  if (strcmp(description, text) != 0) {
    fprintf(stderr, "error text \"%s\", expected \"%s\"\n", description, text);
    ++g_failures;
  }
}

/* Covers opens that fail but still leave an error to read, message lookup by status, a simulated
   session's utility calls, locking, and calls on a closed handle. */
static void TestSessionsAndErrors(void) {
  /* Starts nonzero so that the check after the failed open proves the driver wrote 0 into the
     handle. */
  ViSession vi = 5;
  char message[256];
  /* A null handle pointer is rejected even though the resource itself is well formed. */
  CHECK_STATUS(halvx_init(kResource, VI_FALSE, VI_FALSE, VI_NULL), HALVX_ERROR_NULL_POINTER);
  /* "maybe" is not a boolean value for Simulate, so the open fails with a bad option value. */
  CHECK_STATUS(halvx_InitWithOptions(kResource, VI_FALSE, VI_FALSE, "Simulate=maybe", &vi),
               HALVX_ERROR_BAD_OPTION_VALUE);
  CHECK(vi == 0);
  {
    ViStatus code = 0;
    /* With VI_NULL as the session, GetError returns the error of the failed open, which had no
       session to store it in. */
    CHECK(halvx_GetError(VI_NULL, &code, sizeof message, message) == VI_SUCCESS);
    CHECK(code == HALVX_ERROR_BAD_OPTION_VALUE);
    CHECK(strlen(message) > 0);
  }
  CHECK_STATUS(halvx_error_message(VI_NULL, VI_SUCCESS, message), VI_SUCCESS);
  CHECK(strcmp(message, "Success.") == 0);
  CHECK_STATUS(halvx_error_message(VI_NULL, HALVX_ERROR_BADLY_FORMED_SELECTOR, message), VI_SUCCESS);
  CHECK(strcmp(message, "The repeated capability selector is badly-formed.") == 0);
  /* A status the driver has no text for still succeeds, and the message is empty. */
  CHECK_STATUS(halvx_error_message(VI_NULL, (ViStatus)0xBFFA7777u, message), VI_SUCCESS);
  CHECK(strcmp(message, "") == 0);

  vi = OpenSimulated();
  /* After ClearError the stored error is success with an empty description. */
  CHECK_STATUS(halvx_ClearError(vi), VI_SUCCESS);
  ExpectError(vi, VI_SUCCESS, "");
  CHECK_STATUS(halvx_reset(vi), VI_SUCCESS);
  {
    ViInt32 code = -1;
    ViInt16 result = -1;
    char rev1[256], rev2[256];
    CHECK_STATUS(halvx_error_query(vi, &code, message), VI_SUCCESS);
    CHECK(code == 0);
    CHECK_STATUS(halvx_self_test(vi, &result, message), VI_SUCCESS);
    CHECK(result == 0);
    CHECK_STATUS(halvx_revision_query(vi, rev1, rev2), VI_SUCCESS);
    CHECK(strlen(rev1) > 0 && strlen(rev2) > 0);
    /* A null ErrorCode output fails and stores a description naming that parameter, which
       ExpectError checks word for word. */
    CHECK_STATUS(halvx_error_query(vi, VI_NULL, message), HALVX_ERROR_NULL_POINTER);
    ExpectError(vi, HALVX_ERROR_NULL_POINTER, "Parameter ErrorCode is VI_NULL.");
  }
  {
    ViBoolean has = VI_FALSE;
    /* LockSession reports through has that the lock is now held, and reset still works while
       locked; UnlockSession sets has back to VI_FALSE. */
    CHECK_STATUS(halvx_LockSession(vi, &has), VI_SUCCESS);
    CHECK(has == VI_TRUE);
    CHECK_STATUS(halvx_reset(vi), VI_SUCCESS);
    CHECK_STATUS(halvx_UnlockSession(vi, &has), VI_SUCCESS);
    CHECK(has == VI_FALSE);
  }
  CHECK_STATUS(halvx_close(vi), VI_SUCCESS);
  /* Once closed, the handle is invalid: a second close and any later call return the
     invalid-handle status instead of success. */
  CHECK_STATUS(halvx_close(vi), HALVX_ERROR_INVALID_SESSION_HANDLE);
  CHECK_STATUS(halvx_reset(vi), HALVX_ERROR_INVALID_SESSION_HANDLE);
}

/* For a value of n characters, a size of n+1 or more, or a negative size, copies it whole and
   returns 0; a smaller positive size copies size-1 characters plus the terminator and returns n+1;
   size 0 or a null buffer writes nothing and also returns n+1. */
static void TestBufferRule(void) {
  /* "halvx" is 5 bytes: every size from 0 to 7, a null buffer and a negative size. */
  struct {
    /* Capacity passed to the getter, counting room for the terminator. */
    ViInt32 size;
    /* Nonzero passes VI_NULL in place of buffer, with size 4, so only the needed size comes back. */
    int nullBuffer;
    /* Expected status: 6, the five characters plus the terminator, whenever the value does not fit
       whole, otherwise 0. */
    ViStatus result;
    /* What the buffer must read afterwards; "#" means it was not touched at all. */
    const char* written;
  } cases[] = {{0, 0, 6, "#"},    {4, 1, 6, "#"},     {1, 0, 6, ""},      {2, 0, 6, "h"},
               {5, 0, 6, "halv"}, {6, 0, 0, "halvx"}, {7, 0, 0, "halvx"}, {-1, 0, 0, "halvx"}};
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char buffer[16];
    /* Filling with '#' and ending the string after the first byte makes an untouched buffer read
       as "#", which tells a call that writes nothing apart from one that writes an empty string. */
    memset(buffer, '#', sizeof buffer);
    buffer[1] = '\0';
    /* With VI_NULL as the session the driver-prefix attribute still answers, so the rule is
       checked without opening anything. Example: size 5 writes "halv" and a terminator and returns
       6. */
    CHECK_STATUS(halvx_GetAttributeViString(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, cases[i].size,
                                            cases[i].nullBuffer ? VI_NULL : buffer),
                 cases[i].result);
    if (strcmp(buffer, cases[i].written) != 0) {
      fprintf(stderr, "size %d wrote \"%s\", expected \"%s\"\n", (int)cases[i].size, buffer, cases[i].written);
      ++g_failures;
    }
  }
  {
    char description[256] = "";
    /* A VI_NULL selector works for a session-wide string attribute as well. */
    CHECK_STATUS(halvx_GetAttributeViString(VI_NULL, VI_NULL, IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, sizeof description,
                                            description),
                 VI_SUCCESS);
    CHECK(strlen(description) > 0);
  }
}

/* Channel selectors, attribute type and access checks, and accessor functions, all on one
   simulated session. */
static void TestAttributesAndChannels(void) {
  ViSession vi = OpenSimulated();
  ViReal64 level = 0;
  ViBoolean flag = 0;
  ViInt32 value = 0;
  /* Every selector names OutputChannel1: empty and VI_NULL select the only channel, names match
     case-insensitively, and a range or list that repeats that channel is accepted for writes. */
  const char* writeSelectors[] = {"",
                                  VI_NULL,
                                  "OutputChannel1",
                                  "outputchannel1",
                                  "OutputChannel1-OutputChannel1",
                                  "OutputChannel1,OUTPUTCHANNEL1"};
  size_t i;
  for (i = 0; i < sizeof writeSelectors / sizeof writeSelectors[0]; ++i) {
    /* Writing 1.0+i each round and reading back through the plain name shows that each selector
       reached the same channel; the fifth selector, for example, writes 5.0. */
    CHECK_STATUS(halvx_SetAttributeViReal64(vi, writeSelectors[i], HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, 1.0 + (double)i),
                 VI_SUCCESS);
    CHECK_STATUS(halvx_GetAttributeViReal64(vi, "OutputChannel1", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &level), VI_SUCCESS);
    CHECK(level == 1.0 + (double)i);
  }
  /* The same range a write accepted is badly formed for a read. */
  CHECK_STATUS(halvx_GetAttributeViReal64(vi, "OutputChannel1-OutputChannel1", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &level),
               HALVX_ERROR_BADLY_FORMED_SELECTOR);
  ExpectError(vi, HALVX_ERROR_BADLY_FORMED_SELECTOR, "The repeated capability selector is badly-formed.");
  /* OutputChannel2 is well formed but is not a channel of this instrument. */
  CHECK_STATUS(halvx_SetAttributeViReal64(vi, "OutputChannel2", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, 1.0),
               HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  /* This range fails as an invalid range in the selector, not as an unknown identifier. */
  CHECK_STATUS(halvx_SetAttributeViReal64(vi, "ch3-ch1", IVIDCPWR_ATTR_VOLTAGE_LEVEL, 1.0),
               HALVX_ERROR_INVALID_RANGE_IN_SELECTOR);

  /* Any nonzero ViBoolean is stored as VI_TRUE, as the read-back of the written 2 shows. */
  CHECK_STATUS(halvx_SetAttributeViBoolean(vi, "", IVIDCPWR_ATTR_OUTPUT_ENABLED, 2), VI_SUCCESS);
  CHECK_STATUS(halvx_GetAttributeViBoolean(vi, "", IVIDCPWR_ATTR_OUTPUT_ENABLED, &flag), VI_SUCCESS);
  CHECK(flag == VI_TRUE);
  /* An ID the driver does not recognize fails and leaves a description that ExpectError checks
     word for word. */
  CHECK_STATUS(halvx_GetAttributeViInt32(vi, "", 1150031u, &value), HALVX_ERROR_INVALID_ATTRIBUTE);
  ExpectError(vi, HALVX_ERROR_INVALID_ATTRIBUTE, "Attribute ID '%1' not recognized.");
  /* IVI_ATTR_CACHE exists but is neither a ViReal64 nor a ViSession, so both reads report a type
     mismatch instead of converting. */
  CHECK_STATUS(halvx_GetAttributeViReal64(vi, "", IVI_ATTR_CACHE, &level), HALVX_ERROR_TYPES_DO_NOT_MATCH);
  /* The logical name and the channel count are read-only. */
  CHECK_STATUS(halvx_SetAttributeViString(vi, "", IVI_ATTR_LOGICAL_NAME, "x"), HALVX_ERROR_ATTR_NOT_WRITABLE);
  CHECK_STATUS(halvx_SetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 3), HALVX_ERROR_ATTR_NOT_WRITABLE);
  {
    ViSession s = 0;
    CHECK_STATUS(halvx_GetAttributeViSession(vi, "", IVI_ATTR_CACHE, &s), HALVX_ERROR_TYPES_DO_NOT_MATCH);
  }
  /* 0x1FF written to the standard event enable reads back through halvx_GetEnable3 as 0xFF, so
     only the low eight bits are kept. */
  CHECK_STATUS(halvx_SetAttributeViInt32(vi, "", HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, 0x1FF), VI_SUCCESS);
  CHECK_STATUS(halvx_GetEnable3(vi, &value), VI_SUCCESS);
  CHECK(value == 0xFF);

  /* Accessors are the attribute functions with fixed IDs. */
  CHECK_STATUS(halvx_SetOvp(vi, "OutputChannel1", 21.5), VI_SUCCESS);
  /* The OVP that halvx_SetOvp wrote to OutputChannel1 reads back by attribute ID with the empty
     selector. */
  CHECK_STATUS(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_OVP, &level), VI_SUCCESS);
  CHECK(level == 21.5);
  /* halvx_SetEvent2 writes the operation enable, which reads back as 0x42. */
  CHECK_STATUS(halvx_SetEvent2(vi, 0x0042), VI_SUCCESS);
  CHECK_STATUS(halvx_GetAttributeViInt32(vi, VI_NULL, HALVX_ATTR_STATUS_OPERATION_ENABLE, &value), VI_SUCCESS);
  CHECK(value == 0x42);
  CHECK_STATUS(halvx_SetRemoteSensing(vi, VI_TRUE), VI_SUCCESS);
  CHECK_STATUS(halvx_GetRemoteSensing(vi, &flag), VI_SUCCESS);
  CHECK(flag == VI_TRUE);
  /* One channel, which matches halvx_GetChannelName accepting only index 1. */
  CHECK_STATUS(halvx_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, &value), VI_SUCCESS);
  CHECK(value == 1);
  CHECK_STATUS(halvx_close(vi), VI_SUCCESS);
}

/* Class and instrument-specific functions on a simulated session: selector checks, null outputs
   named in order, channel indexes and raw I/O counts. */
static void TestFunctions(void) {
  ViSession vi = OpenSimulated();
  char name[32];
  ViReal64 a = 0, b = 0;
  CHECK_STATUS(halvx_ConfigureVoltageLevel(vi, "", 12.5), VI_SUCCESS);
  /* A list naming the same channel twice is badly formed here, although SetAttributeViReal64
     accepted that same list earlier. */
  CHECK_STATUS(halvx_ConfigureVoltageLevel(vi, "OutputChannel1,OutputChannel1", 12.5),
               HALVX_ERROR_BADLY_FORMED_SELECTOR);
  CHECK_STATUS(halvx_ConfigureCurrentLimit(vi, "OutputChannel1", IVIDCPWR_VAL_CURRENT_REGULATE, 2.0), VI_SUCCESS);
  CHECK_STATUS(halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, VI_NULL), HALVX_ERROR_NULL_POINTER);
  ExpectError(vi, HALVX_ERROR_NULL_POINTER, "Parameter Measurement is VI_NULL.");
  /* With both outputs null, the first of them, Current, is the one the text names. */
  CHECK_STATUS(halvx_MeasureAll(vi, "", VI_NULL, VI_NULL), HALVX_ERROR_NULL_POINTER);
  ExpectError(vi, HALVX_ERROR_NULL_POINTER, "Parameter Current is VI_NULL.");
  /* Only the last output is null, so OVP is named. */
  CHECK_STATUS(halvx_PreviewMemory(vi, 1, &a, &a, &a, VI_NULL), HALVX_ERROR_NULL_POINTER);
  ExpectError(vi, HALVX_ERROR_NULL_POINTER, "Parameter OVP is VI_NULL.");
  CHECK_STATUS(halvx_MeasureAll(vi, "", &a, &b), VI_SUCCESS);
  CHECK_STATUS(halvx_GetChannelName(vi, 1, sizeof name, name), VI_SUCCESS);
  CHECK(strcmp(name, "OutputChannel1") == 0);
  /* Channel indexes start at 1, so 0 is an invalid value. */
  CHECK_STATUS(halvx_GetChannelName(vi, 0, sizeof name, name), HALVX_ERROR_INVALID_VALUE);
  {
    ViInt64 count = 0;
    ViByte bytes[8];
    /* The null ReturnCount is reported first; with a valid count pointer, a negative count is
       invalid for both read and write. */
    CHECK_STATUS(halvx_viRead(vi, 8, bytes, VI_NULL), HALVX_ERROR_NULL_POINTER);
    CHECK_STATUS(halvx_viRead(vi, -1, bytes, &count), HALVX_ERROR_INVALID_VALUE);
    CHECK_STATUS(halvx_viWrite(vi, -1, bytes, &count), HALVX_ERROR_INVALID_VALUE);
  }
  CHECK_STATUS(halvx_ConfigureTriggerSource(vi, "", IVIDCPWR_VAL_SOFTWARE_TRIG), VI_SUCCESS);
  /* ch1-ch3 names channels that this instrument does not have. */
  CHECK_STATUS(halvx_ResetOutputProtection(vi, "ch1-ch3"), HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  CHECK_STATUS(halvx_close(vi), VI_SUCCESS);
}

/* The stored error (vi VI_NULL: the thread's) has code and contains each non-null piece. */
static void ExpectErrorContaining(ViSession vi, ViStatus code, const char* piece1, const char* piece2) {
  ViStatus stored = 0;
  /* 1024 bytes, larger than ExpectError's buffer, because these descriptions carry system reasons
     and resource names. */
  char description[1024] = "";
  CHECK_STATUS(halvx_GetError(vi, &stored, sizeof description, description), VI_SUCCESS);
  CHECK_STATUS(stored, code);
  /* A null piece is skipped, so either one or two pieces can be checked. */
  if ((piece1 && !strstr(description, piece1)) || (piece2 && !strstr(description, piece2))) {
    fprintf(stderr, "error text \"%s\" lacks \"%s\" or \"%s\"\n", description, piece1 ? piece1 : "",
            piece2 ? piece2 : "");
    ++g_failures;
  }
}

/* A well-formed resource nobody answers on is an I/O error that says why; a malformed or
 * unsupported name is an unknown resource. A port bound without listening refuses connections. */
static void TestFailedOpens(void) {
  /* Starts nonzero to prove that a failed open writes 0 into the handle. */
  ViSession vi = 7;
  char resource[64];
  char message[256];
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  /* Binding to port 0 lets the system choose a free port and getsockname reads back which one;
     with no listen call, connections to it are refused. */
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  CHECK(fd >= 0 && bind(fd, (struct sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (struct sockaddr*)&a, &len) == 0);
  /* The port comes back in network byte order and must be converted before it is formatted. */
  sprintf(resource, "TCPIP0::127.0.0.1::%u::SOCKET", (unsigned)ntohs(a.sin_port));
  /* IoTimeout=500 bounds the wait; the refused connection comes back as an I/O error and the
     handle stays 0. */
  CHECK_STATUS(halvx_InitWithOptions(resource, VI_FALSE, VI_FALSE, "IoTimeout=500", &vi), HALVX_ERROR_IO_GENERAL);
  CHECK(vi == 0);
  /* The thread's stored error carries both the system's reason and the driver's general text. */
  ExpectErrorContaining(VI_NULL, HALVX_ERROR_IO_GENERAL, "Connection refused", "Failed to open VISA resource.");
  /* Closed only after the open, so the port stayed bound while the driver tried it. */
  close(fd);

  /* A misspelled resource class is an unknown resource rather than an I/O error, and the text
     quotes the bad part. */
  CHECK_STATUS(halvx_init("TCPIP0::127.0.0.1::5025::SOKET", VI_FALSE, VI_FALSE, &vi), HALVX_ERROR_RESOURCE_UNKNOWN);
  ExpectErrorContaining(VI_NULL, HALVX_ERROR_RESOURCE_UNKNOWN, "Unknown resource.", "SOKET");
  CHECK_STATUS(halvx_init("GPIB0::5::INSTR", VI_FALSE, VI_FALSE, &vi), HALVX_ERROR_RESOURCE_UNKNOWN);
  /* A serial resource is accepted as a name; its missing device file then fails as an I/O error
     carrying the system's reason. */
  CHECK_STATUS(halvx_init("ASRL/dev/halvx-no-such-tty::INSTR", VI_FALSE, VI_FALSE, &vi), HALVX_ERROR_IO_GENERAL);
  ExpectErrorContaining(VI_NULL, HALVX_ERROR_IO_GENERAL, "No such file or directory", "Failed to open VISA resource.");
  CHECK_STATUS(halvx_InitWithOptions(kResource, VI_FALSE, VI_FALSE, "IoTimeout=soon", &vi),
               HALVX_ERROR_BAD_OPTION_VALUE);

  /* The VISA statuses that I/O failures keep have their texts too. */
  CHECK_STATUS(halvx_error_message(VI_NULL, (ViStatus)0xBFFF0015u, message), VI_SUCCESS);
  CHECK(strcmp(message, "Timeout expired before the operation completed") == 0);
  CHECK_STATUS(halvx_error_message(VI_NULL, (ViStatus)0xBFFF00A6u, message), VI_SUCCESS);
  CHECK(strcmp(message, "The connection to the resource was lost") == 0);
  CHECK_STATUS(halvx_error_message(VI_NULL, HALVX_ERROR_IO_GENERAL, message), VI_SUCCESS);
  CHECK(strcmp(message, "I/O error.") == 0);
}

/* Unsupported functions and enumeration values fail with their own statuses and texts, and a
   failing query leaves its output alone. */
static void TestUnsupported(void) {
  ViSession vi = OpenSimulated();
  /* 3 is neither VI_TRUE nor VI_FALSE, so the later check proves the failing query did not write
     it. */
  ViBoolean in = 3;
  CHECK_STATUS(halvx_ConfigureOVP(vi, "", VI_TRUE, 30.0), HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  ExpectError(vi, HALVX_ERROR_FUNCTION_NOT_SUPPORTED,
              "Does not support this class-compliant feature: function 'halvx_ConfigureOVP'");
  CHECK_STATUS(halvx_QueryOutputState(vi, "", IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE, &in),
               HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  CHECK(in == 3);
  /* Trip is a valid behavior the driver does not support; the text quotes the value and the
     parameter and function it was passed to. */
  CHECK_STATUS(halvx_ConfigureCurrentLimit(vi, "", IVIDCPWR_VAL_CURRENT_TRIP, 1.0), HALVX_ERROR_VALUE_NOT_SUPPORTED);
  ExpectErrorContaining(vi, HALVX_ERROR_VALUE_NOT_SUPPORTED, "value '1'",
                        "parameter 'Behavior' in function 'halvx_ConfigureCurrentLimit'");
  /* The text names value '0', the RangeType passed as IVIDCPWR_VAL_RANGE_CURRENT, not the 2.0
     range. */
  CHECK_STATUS(halvx_ConfigureOutputRange(vi, "", IVIDCPWR_VAL_RANGE_CURRENT, 2.0), HALVX_ERROR_VALUE_NOT_SUPPORTED);
  ExpectErrorContaining(vi, HALVX_ERROR_VALUE_NOT_SUPPORTED, "value '0'",
                        "parameter 'RangeType' in function 'halvx_ConfigureOutputRange'");
  CHECK_STATUS(halvx_close(vi), VI_SUCCESS);
}

/* Four threads of 25 rounds each. */
enum { kThreads = 4, kRounds = 25 };
/* One session that every thread writes at the same time as its own session. */
static ViSession g_shared = 0;

static void* ThreadBody(void* arg) {
  /* The thread index arrives packed in the pointer argument. */
  int t = (int)(size_t)arg;
  int failures = 0, i;
  ViSession own = 0;
  if (halvx_InitWithOptions(kResource, VI_FALSE, VI_FALSE, "Simulate=true", &own) != VI_SUCCESS) ++failures;
  for (i = 0; i < kRounds; ++i) {
    /* Levels differ for each thread and round, so thread 2 in round 7 writes 2007.0; reading its
       own session back then catches any value leaking between sessions. */
    ViReal64 level = (ViReal64)(t * 1000 + i), read = -1;
    if (halvx_SetVoltageLevel2(own, "", level) != VI_SUCCESS) ++failures;
    if (halvx_GetVoltageLevel2(own, "OutputChannel1", &read) != VI_SUCCESS || read != level) ++failures;
    /* On the shared session only the statuses are checked, because other threads change the level
       between write and read. */
    if (halvx_ConfigureVoltageLevel(g_shared, "", level) != VI_SUCCESS) ++failures;
    if (halvx_GetVoltageLevel2(g_shared, "", &read) != VI_SUCCESS) ++failures;
  }
  if (halvx_close(own) != VI_SUCCESS) ++failures;
  /* The failure count goes back packed in the pointer; NULL means none. */
  return (void*)(size_t)failures;
}

static void TestThreads(void) {
  pthread_t threads[kThreads];
  int t;
  g_shared = OpenSimulated();
  for (t = 0; t < kThreads; ++t) CHECK(pthread_create(&threads[t], NULL, ThreadBody, (void*)(size_t)t) == 0);
  for (t = 0; t < kThreads; ++t) {
    void* failures = NULL;
    CHECK(pthread_join(threads[t], &failures) == 0);
    /* A non-NULL result is the thread's count of failed calls. */
    CHECK(failures == NULL);
  }
  CHECK_STATUS(halvx_close(g_shared), VI_SUCCESS);
}

/* Runs the tests in order and exits with 1 if any check failed, otherwise 0. */
int main(void) {
  TestSessionsAndErrors();
  TestBufferRule();
  TestAttributesAndChannels();
  TestFunctions();
  TestFailedOpens();
  TestUnsupported();
  TestThreads();
  if (g_failures) fprintf(stderr, "%d check(s) failed\n", g_failures);
  return g_failures ? 1 : 0;
}
