// The emulated supply driven directly (no sockets): header and parameter forms, the reply forms,
// the status system, protections, triggers, memories and the load model.
#include "sim/instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "scpi_error_print.h"
#include "sim/command_args.h"
#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

using enum ScpiError;

class InstrumentTest : public ::testing::Test {
 protected:
  // Q and W both run on the one inst_, so settings and error queues carry over between calls
  // within a test. Q expects a reply and W expects none.
  std::string Q(std::string_view message) {
    Instrument::Response r = inst_.Execute(message);
    EXPECT_TRUE(r.hasReply) << message;
    return r.text;
  }
  void W(std::string_view message) {
    Instrument::Response r = inst_.Execute(message);
    EXPECT_FALSE(r.hasReply) << message << " replied " << r.text;
  }
  // Each call removes and returns the oldest entry in the error queue.
  std::string NextError() { return Q("SYST:ERR?"); }
  void ExpectNoError(std::string_view after) {
    EXPECT_EQ(NextError(), "0,\"No error\"") << "after " << after;
  }
  double Num(std::string_view query) { return std::stod(Q(query)); }

  Instrument inst_;
};

// Forms the driver does not send (sim_driver_templates_test walks those) that the instrument
// answers as well: protection switches, optional and suffixed nodes in their long forms, and the
// commands common clients send.
struct FormCase {
  const char* message;
  const char* replyPattern;  // nullptr: a command without reply
};

TEST_F(InstrumentTest, FurtherFormsAreAccepted) {
  // Matches plain and exponent forms such as "12.5", "-3" or "1E-05".
  const char* kReal = "-?[0-9]+(\\.[0-9]+)?(E[-+][0-9]+)?";
  const FormCase cases[] = {
      {"CURR:PROT:STAT 1", nullptr},
      {"CURR:PROT:STAT?", "1"},
      {"VOLT:PROT:STAT?", "1"},
      {"OUTP:PON:STAT AUTO", nullptr},
      {"OUTP:PON:STAT?", "AUTO"},
      {"SOUR:VOLT:LEV:IMM:AMPL 1", nullptr},
      {"SOURCE1:VOLTAGE?", kReal},
      {"OUTP1:STAT?", "[01]"},
      {"MEAS:POW?", kReal},
      {"*OPC", nullptr},
      {"*WAI", nullptr},
      {"SYST:VERS?", "1999.0"},
      {"SYST:ERR:COUN?", "0"},
  };
  // Starts from a reset, then checks that each form leaves the error queue empty.
  W("*RST");
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.message);
    Instrument::Response r = inst_.Execute(c.message);
    if (c.replyPattern == nullptr) {
      EXPECT_FALSE(r.hasReply) << r.text;
    } else {
      EXPECT_TRUE(r.hasReply);
      EXPECT_TRUE(std::regex_match(r.text, std::regex(c.replyPattern))) << "reply " << r.text;
    }
    EXPECT_EQ(inst_.Execute("SYST:ERR?").text, "0,\"No error\"");
  }
}

TEST_F(InstrumentTest, ShortLongAndCaseForms) {
  // Long forms, mixed case and a leading colon are accepted, and enum queries answer in the short
  // uppercase form, such as BUS or FORC.
  W("voltage:level:immediate:amplitude 7.5");
  EXPECT_EQ(Q("VOLT?"), "7.5");
  W("Sour:Volt 8");
  EXPECT_EQ(Q("source:voltage?"), "8");
  W(":OUTPUT:STATE ON");
  EXPECT_EQ(Q("OUTP?"), "1");
  W("outp off");
  EXPECT_EQ(Q("outp?"), "0");
  W("trigger:transient:source bus");
  EXPECT_EQ(Q("TRIG:SOUR?"), "BUS");
  W("OUTP:PON forc");
  EXPECT_EQ(Q("OUTP:PON?"), "FORC");
  W("OUTP:PON Force");
  ExpectNoError("long form of FORCe");
}

TEST_F(InstrumentTest, NumericFormsAndSuffixes) {
  // 1.25E+01 reads as 12.5, 500 mV as 0.5 and 250MA as 0.25, so MA is taken as milliamps.
  W("VOLT 1.25E+01");
  EXPECT_EQ(Q("VOLT?"), "12.5");
  W("VOLT 500 mV");
  EXPECT_EQ(Q("VOLT?"), "0.5");
  W("CURR 250MA");
  EXPECT_EQ(Q("CURR?"), "0.25");
  W("VOLT 2 V");
  EXPECT_EQ(Q("VOLT?"), "2");
  // #H20 is hexadecimal 0x20, which is 32.
  W("*ESE #H20");
  EXPECT_EQ(Q("*ESE?"), "32");
  // MAX, MIN and DEF take the model's values: 36, 0 and 5 for this default model.
  W("VOLT MAX");
  EXPECT_EQ(Q("VOLT?"), "36");
  W("VOLT MIN");
  EXPECT_EQ(Q("VOLT?"), "0");
  W("CURR DEF");
  EXPECT_EQ(Q("CURR?"), "5");
  ExpectNoError("numeric forms");
  // A unit of the wrong kind gives -131, while any unit on the unitless *ESE gives -138.
  W("VOLT 3 A");
  EXPECT_EQ(NextError(), "-131,\"Invalid suffix\"");
  W("*ESE 3 V");
  EXPECT_EQ(NextError(), "-138,\"Suffix not allowed\"");
}

TEST_F(InstrumentTest, MaxMinQueriesFollowTheModel) {
  EXPECT_EQ(Q("VOLT? MAX"), "36");
  EXPECT_EQ(Q("VOLT? MIN"), "0");
  EXPECT_EQ(Q("CURR? MAX"), "5");
  // The protection maxima 39.6 and 5.5 are 1.1 times the 36 V and 5 A ratings.
  EXPECT_EQ(Q("VOLT:PROT? MAX"), "39.6");
  EXPECT_EQ(Q("CURR:PROT? MAXIMUM"), "5.5");
  EXPECT_EQ(Q("OUTP:PROT:WDOG? MAX"), "3000");
  // The model name is given here in lowercase, but *IDN? reports it in uppercase.
  Instrument big(InstrumentOptions{"hlx-160", "", "1.04", 10.0});
  EXPECT_EQ(big.Execute("VOLT? MAX").text, "300");
  EXPECT_EQ(big.Execute("CURR? MAX").text, "0.6");
  EXPECT_EQ(big.Execute("*IDN?").text.substr(0, 16), "Tarnell,HLX-160,");
}

TEST(InstrumentModels, EveryModelHasPlausibleRatings) {
  for (const ModelRating& m : AllModels()) {
    SCOPED_TRACE(std::string(m.name));
    Instrument inst(InstrumentOptions{std::string(m.name), "", "1.04", 10.0});
    // Each model's MAX replies must equal the values in its ModelRating entry.
    EXPECT_EQ(std::stod(inst.Execute("VOLT? MAX").text), m.ratedVoltage);
    EXPECT_EQ(std::stod(inst.Execute("CURR? MAX").text), m.ratedCurrent);
    EXPECT_GT(m.ovpMax, m.ratedVoltage);
    EXPECT_GT(m.ocpMax, m.ratedCurrent);
  }
  // An unknown model name is refused at construction.
  EXPECT_THROW(Instrument(InstrumentOptions{"HLX-999", "", "1", 1.0}), std::invalid_argument);
}

TEST_F(InstrumentTest, IdentityAndSelfTest) {
  std::string idn = Q("*IDN?");
  EXPECT_TRUE(std::regex_match(idn, std::regex("Tarnell,HLX-120,TA120-[0-9]+,1\\.04"))) << idn;
  EXPECT_EQ(Q("*TST?"), "0");
  // SIM:SELF 1 makes the self-test report failure code 1.
  W("SIM:SELF 1");
  EXPECT_EQ(Q("*TST?"), "1");
}

TEST_F(InstrumentTest, ErrorQueueAndEventBits) {
  W("*CLS");
  W("FOO:BAR 1");
  // *ESR? bits seen in this test: 32 for a command error, 16 for an execution error, 4 for a query
  // error and 8 for a device-dependent error.
  EXPECT_EQ(Q("*ESR?"), "32");  // command error
  EXPECT_EQ(Q("*ESR?"), "0");   // reading clears it
  EXPECT_EQ(NextError(), "-113,\"Undefined header\"");
  ExpectNoError("one error");
  W("VOLT 99");  // out of range: execution error
  EXPECT_EQ(Q("*ESR?"), "16");
  EXPECT_EQ(NextError(), "-222,\"Data out of range\"");
  W("TRIG:TRAN");  // not initiated
  EXPECT_EQ(NextError(), "-211,\"Trigger ignored\"");
  inst_.ReportError(kQueryInterrupted);
  // The read at 555 cleared bit 16, the ignored trigger at 557 set it again, and the reported
  // query error adds 4, giving 4 + 16 = 20.
  EXPECT_EQ(Q("*ESR?"), "20");  // query error (4) + execution error of the trigger (16)
  EXPECT_EQ(NextError(), "-410,\"Query INTERRUPTED\"");
  inst_.ReportError(kInputBufferOverrun);
  EXPECT_EQ(Q("*ESR?"), "8");  // device-dependent error
  W("*CLS");
  EXPECT_EQ(Q("SYST:ERR:COUNT?"), "0");
}

TEST_F(InstrumentTest, ErrorQueueOverflowKeepsTheOldestAndEndsWith350) {
  // 25 errors against 20 slots: the first 19 are kept, the last slot becomes -350, and the other 6
  // are lost.
  for (int i = 0; i < 25; ++i) W("NOPE");
  EXPECT_EQ(Q("SYST:ERR:COUN?"), "20");
  for (int i = 0; i < 19; ++i) EXPECT_EQ(NextError(), "-113,\"Undefined header\"");
  EXPECT_EQ(NextError(), "-350,\"Queue overflow\"");
  ExpectNoError("drained");
}

struct BadCase {
  const char* label;
  const char* message;
  ScpiError code;
};

TEST_F(InstrumentTest, BadInputBecomesScpiErrors) {
  const BadCase cases[] = {
      {"unknown header", "VOLX 1", kUndefinedHeader},
      {"query of a command", "OUTP:PROT:CLE?", kUndefinedHeader},
      {"command of a query", "MEAS:VOLT", kUndefinedHeader},
      {"empty enum token", "TRIG:TRAN:SOUR ", kMissingParameter},
      {"missing parameter", "VOLT", kMissingParameter},
      {"too many parameters", "VOLT 1,2", kParameterNotAllowed},
      {"parameter on a query", "OUTP? 1", kParameterNotAllowed},
      {"bad enum", "OUTP:PON MAYBE", kIllegalParameterValue},
      {"number for enum", "TRIG:TRAN:SOUR 1", kNumericDataNotAllowed},
      {"string for number", "VOLT 'x'", kDataTypeError},
      {"bad character data", "VOLT FOO", kInvalidCharacterData},
      {"bad boolean", "OUTP MAYBE", kIllegalParameterValue},
      {"memory 0", "MEM:SAVE 0", kDataOutOfRange},
      {"memory 4", "MEM:REC:PREV? 4", kDataOutOfRange},
      {"watchdog value", "OUTP:PROT:WDOG 0.5", kIllegalParameterValue},
      {"current too high", "CURR 6", kDataOutOfRange},
      {"negative voltage", "VOLT -1", kDataOutOfRange},
      {"ese too big", "*ESE 256", kDataOutOfRange},
      {"second output", "OUTP2 1", kUndefinedHeader},
      {"binary junk", "\x01\x02\xfe\xff", kInvalidCharacter},
      {"path rule", "VOLT:PROT 30;CURR 1", kUndefinedHeader},
  };
  // Only the numeric code before the comma is compared, and *CLS empties the queue before the next
  // case.
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.label);
    inst_.Execute(c.message);
    std::string error = NextError();
    EXPECT_EQ(error.substr(0, error.find(',')), std::to_string(Number(c.code))) << error;
    W("*CLS");
  }
}

TEST_F(InstrumentTest, CompoundMessagesFollowThePathRules) {
  // Replies to a compound query are joined with ";".
  W("VOLT 12;CURR 2");
  EXPECT_EQ(Q("VOLT?;CURR?"), "12;2");
  W("VOLT:PROT 30;:CURR:PROT 4");
  EXPECT_EQ(Q("VOLT:PROT?;:CURR:PROT?"), "30;4");
  W("VOLT:PROT 31;LEV 32");  // the path is now VOLT:, so LEV means VOLT:LEV
  EXPECT_EQ(Q("VOLT?"), "32");
  EXPECT_EQ(Q("*IDN?;VOLT?").substr(0, 8), "Tarnell,");
  W("STAT:OPER:ENAB 256;*ESE 1;PTR 256");  // common commands keep the path
  EXPECT_EQ(Q("STAT:OPER:PTR?"), "256");
  ExpectNoError("compound");
  // A command error stops the message; units before it have taken effect.
  inst_.Execute("VOLT 3;BOGUS;VOLT 4");
  EXPECT_EQ(Q("VOLT?"), "3");
  EXPECT_EQ(NextError(), "-113,\"Undefined header\"");
  // An execution error does not: the rest of the message runs.
  inst_.Execute("VOLT 99;:VOLT 5");
  EXPECT_EQ(Q("VOLT?"), "5");
  EXPECT_EQ(NextError(), "-222,\"Data out of range\"");
}

TEST_F(InstrumentTest, LoadModelGivesConstantVoltageAndConstantCurrent) {
  // With 10 ohms at 12 V the load draws 1.2 A, below the 2 A limit, so the output stays at 12 V
  // (CV).
  W("SIM:LOAD 10;:VOLT 12;CURR 2;OUTP ON");
  EXPECT_EQ(Q("MEAS:VOLT?"), "12");
  EXPECT_EQ(Q("MEAS:CURR?"), "1.2");
  EXPECT_EQ(Q("STAT:OPER:COND?"), "256");  // CV
  // The 0.5 A limit is below 1.2 A, so the current is held at 0.5 and the voltage falls to 0.5 ×
  // 10 = 5 V (CC), giving 2.5 W.
  W("CURR 0.5");
  EXPECT_EQ(Q("MEAS:CURR?;VOLT?"), "0.5;5");
  EXPECT_EQ(Q("STAT:OPER:COND?"), "1024");  // CC
  EXPECT_EQ(Q("MEAS:POW?"), "2.5");
  W("SIM:LOAD OPEN");
  EXPECT_EQ(Q("MEAS:CURR?;VOLT?"), "0;12");
  // An open load is reported as 9.9E+37 and draws no current, so the full 12 V appears.
  EXPECT_EQ(Q("SIM:LOAD?"), "9.9E+37");
  W("SIM:LOAD 4 OHM");
  EXPECT_EQ(Q("SIM:LOAD?"), "4");
  W("OUTP OFF");
  EXPECT_EQ(Q("MEAS:VOLT?;CURR?"), "0;0");
  EXPECT_EQ(Q("STAT:OPER:COND?"), "0");
  ExpectNoError("load");
}

TEST_F(InstrumentTest, OverVoltageProtectionTripsAndClears) {
  // Enabling QUES bits 1 and 2 and *SRE bit 8 lets a trip raise the questionable summary and MSS.
  // A setpoint of 20 above a protection of 15 trips as soon as the output is switched on.
  W("*CLS;STAT:QUES:ENAB 3;*SRE 8");
  W("VOLT 20;VOLT:PROT 15;:OUTP ON");
  EXPECT_EQ(Q("OUTP?"), "0");
  EXPECT_EQ(Q("STAT:QUES:COND?"), "1");
  EXPECT_EQ(Q("VOLT:PROT:TRIP?"), "1");
  EXPECT_EQ(Q("*STB?"), std::to_string(0x08 | 0x40));  // QUES summary and MSS
  W("OUTP ON");                                        // refused while tripped
  EXPECT_EQ(NextError(), "-221,\"Settings conflict\"");
  // The level must be raised above the setpoint before the trip is cleared, or switching on would
  // trip again.
  W("VOLT:PROT 25;:OUTP:PROT:CLE;:OUTP ON");
  EXPECT_EQ(Q("OUTP?"), "1");
  EXPECT_EQ(Q("STAT:QUES:COND?"), "0");
  EXPECT_EQ(Q("STAT:QUES?"), "1");  // the event stays until read
  EXPECT_EQ(Q("STAT:QUES?"), "0");
  ExpectNoError("ovp");
}

TEST_F(InstrumentTest, OverCurrentProtectionTrips) {
  // One ohm at 3 V draws 3 A, under the 4 A limit but over the 2 A protection, so switching on
  // trips it.
  W("SIM:LOAD 1;:VOLT 3;CURR 4;CURR:PROT 2;:OUTP ON");
  EXPECT_EQ(Q("OUTP?"), "0");
  EXPECT_EQ(Q("STAT:QUES:COND?"), "2");
  EXPECT_EQ(Q("CURR:PROT:TRIP?"), "1");
  W("OUTP:PROT:CLE;:CURR:PROT:STAT OFF;:OUTP ON");
  EXPECT_EQ(Q("OUTP?;MEAS:CURR?"), "1;3");
  ExpectNoError("ocp");
}

TEST_F(InstrumentTest, WatchdogTurnsTheOutputOffAfterSilence) {
  double now = 100.0;
  // SetClock replaces the instrument's time source, so the test moves time by changing now.
  inst_.SetClock([&now] { return now; });
  W("VOLT 5;OUTP ON;OUTP:PROT:WDOG 10");
  now += 9.0;
  EXPECT_EQ(Q("OUTP?"), "1");
  // 20 after the watchdog was set, and 11 after the query at 109, both past the 10 set above, so
  // the output is off and QUES reports 512.
  now += 11.0;
  EXPECT_EQ(Q("OUTP?"), "0");
  EXPECT_EQ(Q("STAT:QUES:COND?"), "512");
  W("OUTP:PROT:CLE;:OUTP:PROT:WDOG OFF;:OUTP ON");
  now += 5000.0;
  EXPECT_EQ(Q("OUTP?"), "1");
}

TEST_F(InstrumentTest, TransientTriggerImmediateAndBus) {
  W("VOLT 1;CURR 1;VOLT:TRIG 7;:CURR:TRIG 2");
  // With source IMM, INIT:TRAN applies the trigger levels at once.
  W("TRIG:TRAN:SOUR IMM;:INIT:TRAN");
  EXPECT_EQ(Q("VOLT?;CURR?"), "7;2");
  // With source BUS the new level waits for a trigger, and OPER condition 32 shows the wait.
  W("VOLT:TRIG 9;:TRIG:TRAN:SOUR BUS;:INIT:TRAN");
  EXPECT_EQ(Q("VOLT?"), "7");
  EXPECT_EQ(Q("STAT:OPER:COND?"), "32");  // waiting for trigger
  // A second INIT while still waiting is refused with -213.
  W("INIT:TRAN");
  EXPECT_EQ(NextError(), "-213,\"Init ignored\"");
  W("TRIG:TRAN");
  EXPECT_EQ(Q("VOLT?"), "9");
  // ABOR cancels the initiation, so the trigger that follows is ignored and the level stays 9.
  W("VOLT:TRIG 3;:INIT:TRAN;:ABOR;:TRIG:TRAN");
  EXPECT_EQ(NextError(), "-211,\"Trigger ignored\"");
  EXPECT_EQ(Q("VOLT?"), "9");
  // *TRG fires the pending trigger just as TRIG:TRAN does.
  W("INIT;*TRG");
  EXPECT_EQ(Q("VOLT?"), "3");
  W("VOLT:TRIG 4;:INIT:TRAN");
  // BusTrigger fires the same trigger directly, without a message.
  inst_.BusTrigger();
  EXPECT_EQ(Q("VOLT?"), "4");
  ExpectNoError("trigger");
}

TEST_F(InstrumentTest, PresetMemoriesSaveRecallAndPreview) {
  EXPECT_EQ(Q("MEM:REC:PREV? 1"), "5,0,5.5,39.6");  // factory contents
  W("CURR 1.5;VOLT 12;CURR:PROT 2;:VOLT:PROT 14;:MEM:SAVE 1");
  W("*RST");
  EXPECT_EQ(Q("VOLT?"), "0");
  EXPECT_EQ(Q("MEM:REC:PREV? 1"), "1.5,12,2,14");
  W("MEM:REC 1");
  EXPECT_EQ(Q("CURR?;VOLT?;CURR:PROT?;:VOLT:PROT?"), "1.5;12;2;14");
  // *SAV and *RCL reach the same memories; 3 is valid, while 0 and 4 are out of range.
  W("VOLT 3;*SAV 3;VOLT 4;*RCL 3");
  EXPECT_EQ(Q("VOLT?"), "3");
  W("MEM:REC:CONF ON");
  EXPECT_EQ(Q("MEM:REC:CONF?"), "1");
  ExpectNoError("memories");
}

TEST_F(InstrumentTest, ResetKeepsStatusEnablesAndNonVolatileSettings) {
  W("*ESE 16;*SRE 32;STAT:OPER:ENAB 256;:OUTP:PON AUTO;:SYST:CONF:ONEC SERI");
  W("VOLT 10;OUTP ON;OUTP:PROT:WDOG 30;:TRIG:TRAN:SOUR BUS");
  W("*RST");
  // *RST returns the output settings to their defaults but keeps the status enables and the
  // power-on and ONEC settings.
  EXPECT_EQ(Q("VOLT?;OUTP?;OUTP:PROT:WDOG?;:TRIG:TRAN:SOUR?"), "0;0;0;IMM");
  EXPECT_EQ(Q("*ESE?;*SRE?;STAT:OPER:ENAB?"), "16;32;256");
  EXPECT_EQ(Q("OUTP:PON?;:SYST:CONF:ONEC?"), "AUTO;SERI");
}

TEST_F(InstrumentTest, StatusByteAndServiceRequest) {
  W("*CLS");
  // 4 means an error is queued; adding the enabled ESR bit gives 36, and MSS makes it 100.
  EXPECT_EQ(Q("*STB?"), "0");
  W("BOGUS");
  EXPECT_EQ(Q("*STB?"), "4");  // error available
  W("*ESE 32");
  EXPECT_EQ(Q("*STB?"), "36");  // + event status summary
  W("*SRE 32");
  EXPECT_EQ(Q("*STB?"), "100");  // + master summary
  // SerialPoll(true) returns 116 here, the 100 from *STB? with 0x10 added.
  EXPECT_EQ(inst_.SerialPoll(true), 100 | 0x10);
  W("*CLS");
  EXPECT_EQ(Q("*STB?"), "0");
  W("STAT:OPER:ENAB 256;:VOLT 1;OUTP ON");
  // The CV condition from switching on sets the enabled OPER bit, which appears as summary 128.
  EXPECT_EQ(Q("*STB?"), "128");  // operation summary (CV event)
  W("STAT:PRES");
  EXPECT_EQ(Q("STAT:OPER:ENAB?;*STB?"), "0;0");
}

TEST_F(InstrumentTest, PowerOnStateDecidesTheOutputAfterAPowerCycle) {
  // With SAFE the output is off after a power cycle and *ESR? reports the power-on bit, 128.
  W("VOLT 5;OUTP ON;OUTP:PON SAFE");
  inst_.PowerCycle();
  EXPECT_EQ(Q("OUTP?"), "0");
  EXPECT_EQ(Q("*ESR?"), "128");  // power on
  W("OUTP ON;OUTP:PON AUTO");
  inst_.PowerCycle();
  EXPECT_EQ(Q("OUTP?"), "1");
  W("OUTP OFF;OUTP:PON FORC");
  inst_.PowerCycle();
  // FORC switches the output on even though it was off, and the 5 V setpoint survives the cycle.
  EXPECT_EQ(Q("OUTP?;VOLT?"), "1;5");
}

TEST_F(InstrumentTest, ControlMessagesAreRecognised) {
  // A message counts as control only if every unit lies under SIM. By the path rule, FAULT:CLE
  // after sim:load resolves to SIM:FAULT:CLE, while :VOLT leaves the SIM subtree. An empty message
  // does not count.
  EXPECT_TRUE(Instrument::IsControlMessage("SIM:FAULT:DEL 5"));
  EXPECT_TRUE(Instrument::IsControlMessage(":sim:load 3;FAULT:CLE"));
  EXPECT_FALSE(Instrument::IsControlMessage("SIM:LOAD 3;:VOLT 1"));
  EXPECT_FALSE(Instrument::IsControlMessage("*IDN?"));
  EXPECT_FALSE(Instrument::IsControlMessage(""));
  EXPECT_TRUE(inst_.Execute("SIM:FAULT:GARB ON,2").controlOnly);
  // SIM:FAULT? returns the injector's description in quotes.
  EXPECT_EQ(Q("SIM:FAULT?"), "\"GARBAGE x2\"");
  W("SIM:FAULT:CLE");
  EXPECT_EQ(Q("SIM:FAULT?"), "\"NONE\"");
  EXPECT_FALSE(inst_.Execute("VOLT?").controlOnly);
}

TEST(FormatReal, ShortestDecimal) {
  // Shortest decimal form: negative zero prints as 0, very small values switch to exponent form,
  // and 1/3 gets 10 significant digits.
  EXPECT_EQ(FormatReal(12.5), "12.5");
  EXPECT_EQ(FormatReal(0.0), "0");
  EXPECT_EQ(FormatReal(-0.0), "0");
  EXPECT_EQ(FormatReal(0.001), "0.001");
  EXPECT_EQ(FormatReal(1e-5), "1E-05");
  EXPECT_EQ(FormatReal(39.6), "39.6");
  EXPECT_EQ(FormatReal(1.0 / 3.0), "0.3333333333");
}

}  // namespace
}  // namespace halvx::sim
