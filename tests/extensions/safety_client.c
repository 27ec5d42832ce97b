/* A C99 client of the safety envelope, live against halvx-sim: every limited setting through the
 * halvx_ functions and the attribute setters is refused with HALVX_ERROR_SAFETY_ENVELOPE and a
 * text naming limit and source; the hvx_ functions read, tighten and clear limits; hvx_enter_safe_state
 * takes the output down. The harness (safe_state_test.py) checks the emulator's state afterwards.
 * Usage: safety_client <resource> refuse | safe-state */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "halvx.h"
#include "halvx/extensions.h"

/* Count of failed CHECKs over the whole run; Refuse and SafeState return 0 only while it is zero. */
static int failures = 0;

/* CHECK counts a failure and carries on instead of stopping, so one run reports every failed
   expectation; the do/while (0) makes the macro a single statement. */
#define CHECK(cond, ...)                              \
  do {                                                \
    if (!(cond)) {                                    \
      fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                   \
      fputc('\n', stderr);                            \
      ++failures;                                     \
    }                                                 \
  } while (0)

/* Expects the envelope's refusal whose text holds expected. */
static void ExpectRefused(ViSession vi, const char* what, ViStatus status, const char* expected) {
  char text[1024] = "";
  ViStatus code = 0;
  /* A refusal is checked three ways: the status the call returned, the status halvx_GetError holds
     afterwards, and a piece of the error text. */
  CHECK(status == HALVX_ERROR_SAFETY_ENVELOPE, "%s: status 0x%08X", what, (unsigned)status);
  CHECK(halvx_GetError(vi, &code, sizeof text, text) == VI_SUCCESS, "%s: halvx_GetError", what);
  CHECK(code == HALVX_ERROR_SAFETY_ENVELOPE, "%s: stored status 0x%08X", what, (unsigned)code);
  CHECK(strstr(text, expected) != NULL, "%s: text '%s' lacks '%s'", what, text, expected);
}

static int Refuse(const char* resource) {
  ViSession vi = 0;
  /* These DriverSetup values set the maximum voltage 12, current 1.5, OVP 14 and OCP 1.6, and keep
     the output off; the refusal texts below quote these numbers. */
  ViStatus st = halvx_InitWithOptions((ViRsrc)resource, VI_FALSE, VI_FALSE,
                                      "QueryInstrStatus=true, DriverSetup=SafetyMaxVoltage=12, SafetyMaxCurrent=1.5, "
                                      "SafetyMaxOvp=14, SafetyMaxOcp=1.6, SafetyOutputAllowed=false",
                                      &vi);
  if (st != VI_SUCCESS) {
    fprintf(stderr, "open failed: 0x%08X\n", (unsigned)st);
    return 1;
  }
  /* Within the envelope: passes and reaches the instrument. */
  CHECK(halvx_ConfigureVoltageLevel(vi, "", 3.0) == VI_SUCCESS, "a voltage within");

  /* Each refusal names where its limit came from; a limit from the option string carries this
     phrase. */
  const char* byOption = "(set by DriverSetup of the option string)";
  char expected[256];
  /* For 15 V against the 12 V limit this gives the full text that each of the next three calls
     must produce. */
  snprintf(expected, sizeof expected, "Voltage level 15 V is above the safety envelope's maximum voltage 12 V %s",
           byOption);
  /* The configure function, the alternate setter and the attribute setter each get the same
     expected text, so each route must reach the same envelope check. */
  ExpectRefused(vi, "halvx_ConfigureVoltageLevel", halvx_ConfigureVoltageLevel(vi, "", 15.0), expected);
  ExpectRefused(vi, "halvx_SetVoltageLevel2", halvx_SetVoltageLevel2(vi, "", 15.0), expected);
  ExpectRefused(vi, "attribute VOLTAGE_LEVEL", halvx_SetAttributeViReal64(vi, "", IVIDCPWR_ATTR_VOLTAGE_LEVEL, 15.0),
                expected);
  ExpectRefused(vi, "halvx_ConfigureTriggeredVoltageLevel", halvx_ConfigureTriggeredVoltageLevel(vi, "", 20.0),
                "Triggered voltage level 20 V is above");
  ExpectRefused(vi, "halvx_ConfigureCurrentLimit",
                halvx_ConfigureCurrentLimit(vi, "", IVIDCPWR_VAL_CURRENT_REGULATE, 2.0),
                "Current limit 2 A is above the safety envelope's maximum current limit 1.5 A");
  ExpectRefused(vi, "halvx_SetCurrentLimit2", halvx_SetCurrentLimit2(vi, "", 2.0), "maximum current limit 1.5 A");
  ExpectRefused(vi, "halvx_ConfigureTriggeredCurrentLimit", halvx_ConfigureTriggeredCurrentLimit(vi, "", 2.0),
                "Triggered current limit 2 A");
  ExpectRefused(vi, "halvx_SetOvp", halvx_SetOvp(vi, "", 20.0),
                "OVP level 20 V is above the safety envelope's maximum OVP level 14 V");
  ExpectRefused(vi, "attribute OVP_LIMIT", halvx_SetAttributeViReal64(vi, "", IVIDCPWR_ATTR_OVP_LIMIT, 20.0),
                "OVP level 20 V");
  ExpectRefused(vi, "halvx_SetOcp", halvx_SetOcp(vi, "", 2.0),
                "OCP level 2 A is above the safety envelope's maximum OCP level 1.6 A");
  /* Switching the output on is refused even with the voltage within limits, because the option
     string set SafetyOutputAllowed=false. */
  ExpectRefused(vi, "halvx_ConfigureOutputEnabled", halvx_ConfigureOutputEnabled(vi, "", VI_TRUE),
                "Switching the output on is refused: the safety envelope does not allow the output on");
  ExpectRefused(vi, "halvx_SetEnabled", halvx_SetEnabled(vi, "", VI_TRUE), "does not allow the output on");
  ExpectRefused(vi, "attribute OUTPUT_ENABLED",
                halvx_SetAttributeViBoolean(vi, "", IVIDCPWR_ATTR_OUTPUT_ENABLED, VI_TRUE),
                "does not allow the output on");
  /* A forced power-on state is refused too, because it could switch the output on and so get round
     the output rule. */
  ExpectRefused(vi, "halvx_SetPonState2", halvx_SetPonState2(vi, "", HALVX_VAL_PON_STATE_FORCE),
                "A power-on state that can switch the output on is refused");

  /* The limits as the C functions read them, tightened and cleared by the program. */
  ViReal64 value = -1;
  /* value and source start at -1, so a get that wrote nothing would fail the check on the next
     lines. */
  ViInt32 source = -1;
  CHECK(hvx_get_safety_limit(vi, HVX_SAFETY_MAX_VOLTAGE, &value, &source) == VI_SUCCESS, "get");
  CHECK(value == 12 && source == HVX_SAFETY_SOURCE_OPTION_STRING, "max voltage %g from %d", value, (int)source);
  /* Tightening the limit to 2.5 V makes the 3 V that passed before a refusal, and the text then
     names the program as the source. */
  CHECK(hvx_set_safety_limit(vi, HVX_SAFETY_MAX_VOLTAGE, 2.5) == VI_SUCCESS, "set");
  ExpectRefused(vi, "below the program's limit", halvx_ConfigureVoltageLevel(vi, "", 3.0),
                "Voltage level 3 V is above the safety envelope's maximum voltage 2.5 V (set by the program, "
                "hvx_set_safety_limit)");
  /* Clearing removes only the program's limit: the option string's 12 V comes back, still marked
     as set by the option string. */
  CHECK(hvx_clear_safety_limit(vi, HVX_SAFETY_MAX_VOLTAGE) == VI_SUCCESS, "clear");
  CHECK(hvx_get_safety_limit(vi, HVX_SAFETY_MAX_VOLTAGE, &value, &source) == VI_SUCCESS, "get again");
  CHECK(value == 12 && source == HVX_SAFETY_SOURCE_OPTION_STRING, "max voltage %g from %d after clear", value,
        (int)source);
  /* A limit identifier the envelope does not know, and a NaN value, are both refused as invalid
     values. */
  CHECK(hvx_set_safety_limit(vi, 99, 1.0) == HALVX_ERROR_INVALID_VALUE, "unknown limit");
  CHECK(hvx_set_safety_limit(vi, HVX_SAFETY_MAX_CURRENT, NAN) == HALVX_ERROR_INVALID_VALUE, "NaN limit");
  /* Without a session the get fails with an invalid session handle. */
  CHECK(hvx_get_safety_limit(VI_NULL, HVX_SAFETY_MAX_VOLTAGE, &value, &source) == HALVX_ERROR_INVALID_SESSION_HANDLE,
        "no session");
  CHECK(halvx_close(vi) == VI_SUCCESS, "close");
  return failures == 0 ? 0 : 1;
}

/* Sets 4 V with the output on, then hvx_enter_safe_state at 20 V/s; the harness watches the ramp. */
static int SafeState(const char* resource) {
  ViSession vi = 0;
  ViStatus st = halvx_InitWithOptions((ViRsrc)resource, VI_FALSE, VI_FALSE,
                                      "QueryInstrStatus=true, DriverSetup=SafeStateRampRate=20", &vi);
  if (st != VI_SUCCESS) return 1;
  CHECK(halvx_ConfigureVoltageLevel(vi, "", 4.0) == VI_SUCCESS, "4 V");
  CHECK(halvx_ConfigureOutputEnabled(vi, "", VI_TRUE) == VI_SUCCESS, "on");
  /* enabled starts as VI_TRUE and rate as 0, so the check two lines down shows hvx_get_safe_state
     wrote both. */
  ViBoolean enabled = VI_TRUE;
  ViReal64 rate = 0;
  CHECK(hvx_get_safe_state(vi, &enabled, &rate) == VI_SUCCESS, "get safe state");
  /* The rate read back must be the 20 V/s the option string set. */
  CHECK(enabled == VI_FALSE && rate == 20, "safe state %d at %g V/s", (int)enabled, rate);
  /* RAMP is printed and flushed before hvx_enter_safe_state, so the harness reading the pipe knows
     to start watching the emulator; stdout on a pipe is buffered and would otherwise hold it back. */
  printf("RAMP\n");
  fflush(stdout);
  CHECK(hvx_enter_safe_state(vi) == VI_SUCCESS, "enter safe state");
  CHECK(halvx_close(vi) == VI_SUCCESS, "close");
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  /* 2 marks wrong usage (not exactly a resource and a mode, or an unknown mode), apart from 1 for
     failed checks. */
  if (argc != 3) return 2;
  if (strcmp(argv[2], "refuse") == 0) return Refuse(argv[1]);
  if (strcmp(argv[2], "safe-state") == 0) return SafeState(argv[1]);
  return 2;
}
