// Fault injection: the driver's main operations through IVI-C over each transport while halvx-sim
// delays, drops, garbles, truncates or inflates a reply or drops the connection. Every call must
// return within a bound with a status and, on failure, a message; the session must then answer
// correctly (never with a stale reply) or at least close; LeakSanitizer watches the rest.
// The short matrix runs with the suite; the full one (every fault x operation x transport) runs
// with HALVX_SOAK set (make soak).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "halvx/halvx.hpp"
#include "reliability/reliability_support.h"
#include "support/error_info_reader.h"

namespace halvx::reliability {
namespace {

#ifdef HALVX_SIM_PATH

constexpr ViInt32 kTimeoutMs = 400;    // the session's I/O timeout during a scenario
constexpr long kInitTimeoutMs = 2000;  // Initialize runs with the driver's default timeout

struct Fault {
  const char* name;
  const char* command;      // for an operation on an open session
  const char* initCommand;  // for Initialize (a delay must outlast the default timeout)
  bool succeeds;            // the operation must still succeed
  bool dropsConnection;
};
const Fault kFaults[] = {
    {"delay-under", "SIM:FAULT:DEL 100,1", "SIM:FAULT:DEL 100,1", true, false},
    {"delay-over", "SIM:FAULT:DEL 600,1", "SIM:FAULT:DEL 2300,1", false, false},
    {"no-reply", "SIM:FAULT:NOR ON,1", "SIM:FAULT:NOR ON,1", false, false},
    {"garbage", "SIM:FAULT:GARB ON,1", "SIM:FAULT:GARB ON,1", false, false},
    {"truncated", "SIM:FAULT:TRUN 3,1", "SIM:FAULT:TRUN 3,1", false, false},
    {"oversized", "SIM:FAULT:OVER 70000,1", "SIM:FAULT:OVER 70000,1", false, false},
    {"disconnect", "SIM:FAULT:DISC 1,1", "SIM:FAULT:DISC 1,1", false, true},
};

enum class Op { Initialize, SetVoltage, GetVoltage, Measure, ErrorQuery, Close };
const char* OpName(Op op) {
  static const char* const names[] = {"initialize", "set-voltage", "get-voltage", "measure", "error-query", "close"};
  return names[static_cast<int>(op)];
}
const Op kOps[] = {Op::Initialize, Op::SetVoltage, Op::GetVoltage, Op::Measure, Op::ErrorQuery, Op::Close};

ViStatus Open(const std::string& transport, ViSession* vi) {
  *vi = 0;
  return halvx_InitWithOptions(Resource(transport).c_str(), VI_TRUE, VI_FALSE, "Cache=false", vi);
}

ViStatus Inject(ViSession vi, const char* command) {
  const std::string line = std::string(command) + "\n";
  ViInt64 written = 0;
  return halvx_viWrite(vi, static_cast<ViInt64>(line.size()), reinterpret_cast<ViConstBuf>(line.data()), &written);
}

// A session that answers: Initialize, a clean instrument, the scenario's timeout.
ViSession OpenClean(const std::string& transport) {
  ViSession vi = 0;
  const ViStatus s = Open(transport, &vi);
  EXPECT_EQ(s, 0) << LastError(VI_NULL).text;
  if (s < 0) return 0;
  EXPECT_EQ(Inject(vi, "SIM:FAULT:CLE;*CLS"), 0);
  EXPECT_EQ(halvx_SetAttributeViInt32(vi, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, kTimeoutMs), 0);
  return vi;
}

// A set point read back: the reply must be this query's, not a late one of the scenario.
void ExpectAnswers(ViSession vi, double volts) {
  ASSERT_EQ(halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, volts), 0) << LastError(vi).text;
  // A reply still on its way may cost this query a time-out too; but whatever answer comes must
  // be this query's own.
  ViReal64 back = -1;
  ViStatus status = -1;
  for (int attempt = 0; attempt < 3 && status != 0; ++attempt) {
    status = halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &back);
    if (status == 0) {
      EXPECT_DOUBLE_EQ(back, volts);
    }
  }
  ASSERT_EQ(status, 0) << LastError(vi).text;
  ViInt32 code = -1;
  char message[256] = {};
  ASSERT_EQ(halvx_error_query(vi, &code, message), 0) << LastError(vi).text;
  EXPECT_EQ(code, 0) << message;
}

struct Outcome {
  int scenarios = 0, failedCalls = 0, succeededCalls = 0;
};

// One scenario: the fault set, the operation timed, then recovery and close.
void RunScenario(const std::string& transport, const Fault& fault, Op op, double volts, Outcome* outcome) {
  SCOPED_TRACE(transport + " / " + fault.name + " / " + OpName(op));
  ViSession vi = OpenClean(transport);
  ASSERT_NE(vi, 0u);
  ViStatus status = 0;
  long bound = 3 * kTimeoutMs + 1500;
  const auto start = Clock::now();
  switch (op) {
    case Op::Initialize: {
      ASSERT_EQ(Inject(vi, fault.initCommand), 0);
      ASSERT_EQ(halvx_close(vi), 0);
      vi = 0;
      bound = 3 * kInitTimeoutMs + 1500;
      const auto initStart = Clock::now();
      status = Open(transport, &vi);
      const long elapsed = ElapsedMs(initStart);
      EXPECT_LE(elapsed, bound);
      if (status < 0) {
        EXPECT_EQ(vi, 0u);
        const CallError e = LastError(VI_NULL);
        EXPECT_EQ(e.code, status);
        EXPECT_FALSE(e.text.empty());
      }
      break;
    }
    case Op::SetVoltage:
      ASSERT_EQ(Inject(vi, fault.command), 0);
      status = halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, 2.5);
      break;
    case Op::GetVoltage: {
      ASSERT_EQ(Inject(vi, fault.command), 0);
      ViReal64 v = 0;
      status = halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &v);
      break;
    }
    case Op::Measure: {
      ASSERT_EQ(Inject(vi, fault.command), 0);
      ViReal64 v = 0;
      status = halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &v);
      break;
    }
    case Op::ErrorQuery: {
      ASSERT_EQ(Inject(vi, fault.command), 0);
      ViInt32 code = 0;
      char message[256] = {};
      status = halvx_error_query(vi, &code, message);
      break;
    }
    case Op::Close:
      ASSERT_EQ(Inject(vi, fault.command), 0);
      status = halvx_close(vi);
      EXPECT_EQ(status, 0);  // closing needs no reply and must always succeed
      vi = 0;
      break;
  }
  EXPECT_LE(ElapsedMs(start), bound + (op == Op::Initialize ? kTimeoutMs : 0));
  ++outcome->scenarios;
  if (std::getenv("HALVX_FAULT_VERBOSE")) {
    std::printf("  %-7s %-12s %-12s status 0x%08X %s\n", transport.c_str(), fault.name, OpName(op),
                static_cast<unsigned>(status), status < 0 ? LastError(vi).text.c_str() : "");
  }
  if (status < 0) {
    ++outcome->failedCalls;
    EXPECT_FALSE(fault.succeeds) << "status " << status << ": " << LastError(vi).text;
    if (vi != 0) {
      const CallError e = LastError(vi);
      EXPECT_EQ(e.code, status);
      EXPECT_FALSE(e.text.empty());
    }
  } else {
    ++outcome->succeededCalls;
  }

  // Recovery: the same session answers this scenario's own query, unless the connection is gone.
  if (vi != 0 && !(fault.dropsConnection && status < 0)) {
    ViInt64 written = 0;
    const char clear[] = "SIM:FAULT:CLE\n";
    const ViStatus cleared =
        halvx_viWrite(vi, static_cast<ViInt64>(std::strlen(clear)), reinterpret_cast<ViConstBuf>(clear), &written);
    if (cleared == 0 && !fault.dropsConnection) ExpectAnswers(vi, volts);
  }
  if (vi != 0) {
    const auto closeStart = Clock::now();
    (void)halvx_close(vi);
    EXPECT_LE(ElapsedMs(closeStart), bound);
  }
  // Whatever happened, a new session on the same transport works. A fault the operation did not
  // use up is still armed: the new session clears it before it asks anything.
  // (Initialize itself may be the message that meets it: then the second one succeeds.)
  ViSession fresh = 0;
  ViStatus opened = -1;
  for (int attempt = 0; attempt < 2 && opened != 0; ++attempt) {
    opened = halvx_InitWithOptions(Resource(transport).c_str(), VI_FALSE, VI_FALSE, "Cache=false", &fresh);
  }
  ASSERT_EQ(opened, 0) << LastError(VI_NULL).text;
  EXPECT_EQ(Inject(fresh, "SIM:FAULT:CLE;*CLS"), 0);
  EXPECT_EQ(halvx_SetAttributeViInt32(fresh, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, kTimeoutMs), 0);
  ExpectAnswers(fresh, volts);
  EXPECT_EQ(halvx_close(fresh), 0);
}

void RunMatrix(const std::vector<std::string>& transports, const std::vector<const Fault*>& faults,
               const std::vector<Op>& ops) {
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  Outcome outcome;
  double volts = 1.0;
  for (const std::string& t : transports) {
    ASSERT_FALSE(Sim().Ready(t).empty()) << "halvx-sim did not offer " << t;
    for (const Fault* f : faults) {
      for (Op op : ops) {
        volts = volts >= 50 ? 1.0 : volts + 0.5;
        RunScenario(t, *f, op, volts, &outcome);
      }
    }
  }
  std::printf(
      "fault matrix: %zu transports x %zu faults x %zu operations = %d scenarios survived "
      "(%d calls failed cleanly, %d succeeded)\n",
      transports.size(), faults.size(), ops.size(), outcome.scenarios, outcome.failedCalls, outcome.succeededCalls);
}

std::vector<const Fault*> AllFaults() {
  std::vector<const Fault*> out;
  for (const Fault& f : kFaults) out.push_back(&f);
  return out;
}

#ifndef HALVX_SOAK_BUILD
// The C++ interfaces: every failed call leaves a description behind.
TEST(FaultInjection, CppInterfaceDescribesEveryFailure) {
  ComPtr<IHalvex> driver;
  ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf())), S_OK);
  com::Bstr resource(Resource("socket")), options("Cache=false");
  ASSERT_EQ(driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, options.Get()), S_OK)
      << testing::TakeErrorInfo().description;
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  ASSERT_EQ(driver->get_Outputs(outputs.GetAddressOf()), S_OK);
  com::Bstr first("");
  ASSERT_EQ(outputs->get_Item(first.Get(), channel.GetAddressOf()), S_OK);
  ComPtr<IHalvexSystem> io;
  ASSERT_EQ(driver->get_System(io.GetAddressOf()), S_OK);
  ASSERT_EQ(io->put_IOTimeout(kTimeoutMs), S_OK);
  for (const Fault& f : kFaults) {
    if (f.dropsConnection) continue;
    SCOPED_TRACE(f.name);
    com::Bstr cmd(std::string(f.command) + "\n");
    ASSERT_EQ(io->WriteString(cmd.Get()), S_OK);
    double volts = 0;
    const HRESULT hr = channel->get_VoltageLevel(&volts);
    const std::string text = testing::TakeErrorInfo().description;
    if (FAILED(hr)) {
      EXPECT_FALSE(text.empty()) << "HRESULT 0x" << std::hex << static_cast<unsigned>(hr);
    }
    com::Bstr clear("SIM:FAULT:CLE\n");
    (void)io->WriteString(clear.Get());
  }
  EXPECT_EQ(driver->Close(), S_OK);
}

TEST(FaultInjection, ShortMatrixOverTheRawSocket) { RunMatrix({"socket"}, AllFaults(), {Op::GetVoltage}); }

TEST(FaultInjection, LateReplyIsNeverReadAsTheNextAnswer) {
  for (const std::string t : {"socket", "serial", "vxi11"}) {
    SCOPED_TRACE(t);
    ViSession vi = OpenClean(t);
    ASSERT_NE(vi, 0u);
    ASSERT_EQ(halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, 7.0), 0);
    ASSERT_EQ(Inject(vi, "SIM:FAULT:DEL 500,1"), 0);
    ViReal64 v = 0;
    const ViStatus timedOut = halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &v);
    EXPECT_LT(timedOut, 0);
    EXPECT_NE(LastError(vi).text.find("Timeout"), std::string::npos) << LastError(vi).text;
    // The late "7" arrives while the next exchange is under way.
    ASSERT_EQ(halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, 9.0), 0);
    ASSERT_EQ(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &v), 0) << LastError(vi).text;
    EXPECT_EQ(v, 9.0);
    ASSERT_EQ(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &v), 0) << LastError(vi).text;
    EXPECT_EQ(v, 9.0);
    EXPECT_EQ(halvx_close(vi), 0);
  }
}

#else
TEST(FaultInjection, FullMatrixOverEveryTransport) {
  if (!LongRunsEnabled()) GTEST_SKIP() << "long run: set HALVX_SOAK=1 (make soak)";
  RunMatrix({"socket", "vxi11", "serial"}, AllFaults(), std::vector<Op>(std::begin(kOps), std::end(kOps)));
}
#endif  // HALVX_SOAK_BUILD

#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::reliability
