// `halvx wait srq|opc` and `halvx monitor --events`: the instrument's service requests through the
// hvx_ functions, each shown with its status byte decoded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "halvx/extensions.h"
#include "quantities.h"
#include "raw_io.h"
#include "status_bits.h"
#include "stop_signal.h"

namespace halvx::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait of `monitor --events` lasts before it looks at the stop request again.
constexpr ViInt32 kEventSliceMs = 100;
// The standard event register's operation complete bit and the status byte's event summary.
constexpr int kEsrOpc = 1;
constexpr int kStbEsb = 32;
constexpr int kStbQues = 8;
constexpr int kStbOper = 128;

ViInt32 RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<ViInt32>(left < 0 ? 0 : left);
}

std::vector<Value> BitList(std::int32_t value, BitNames names) {
  std::vector<Value> list;
  for (const SetBit& b : DecodeBits(value, names)) list.push_back(Record().Add("bit", b.bit).Add("name", b.name));
  return list;
}

// The status byte of a request as a record: its value and its bits ("unknown" when the library
// could not read it).
Record StatusByteRecord(bool json, ViInt16 stb) {
  Record r;
  if (stb < 0) return r.Add("status_byte", json ? Value() : Value("unknown (it could not be read)"));
  if (json) return r.Add("status_byte", static_cast<int>(stb)).Add("bits", BitList(stb, StatusByteBits()));
  return r.Add("status_byte", DecodedText(stb, StatusByteBits()));
}

// A query through direct I/O: the reply as a number, false when it failed (reported).
bool QueryNumber(Context& context, const char* query, long* value) {
  std::string reply;
  if (!context.Check(WriteMessage(context.vi(), query), std::string("sending ") + query) ||
      !context.Check(ReadMessage(context.vi(), &reply), std::string("reading the reply to ") + query))
    return false;
  char* end = nullptr;
  *value = std::strtol(reply.c_str(), &end, 10);
  if (end == reply.c_str()) {
    context.Fail("instrument", std::string("the reply to ") + query + " is no number: " + TerminalText(reply));
    return false;
  }
  return true;
}

int TimedOut(Context& context, const std::string& what, int timeoutMs) {
  context.Fail("time-out", what + " within " + std::to_string(timeoutMs) + " ms");
  return kExitTimeout;
}

// Stops the requests however the command ends.
struct RequestsOff {
  ViSession vi;
  ~RequestsOff() {
    // Its failures (a closed session, simulation) leave nothing to stop.
    if (vi) (void)hvx_disable_service_request(vi);
  }
};

int WaitRequest(Context& context, int timeoutMs) {
  if (!context.Check(hvx_enable_service_request(context.vi()), "enabling service requests")) return kExitDriver;
  const RequestsOff off{context.vi()};
  ViInt16 stb = -1;
  const ViStatus status = hvx_wait_service_request(context.vi(), timeoutMs, &stb);
  if (status == HALVX_VISA_ERROR_TMO) return TimedOut(context, "no service request", timeoutMs);
  if (!context.Check(status, "waiting for a service request")) return kExitDriver;
  const bool json = context.globals().json;
  context.Print(json ? Record().Add("service_request", StatusByteRecord(true, stb)) : StatusByteRecord(false, stb));
  return kExitOk;
}

// *OPC with its completion raising a request (*ESE 1, *SRE 32), or, where the session cannot
// deliver requests, "*ESR?" asked every 20 ms; *ESE and *SRE are restored afterwards.
int WaitOperationComplete(Context& context, int timeoutMs) {
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  const bool json = context.globals().json;
  auto done = [&] {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    context.Print(json ? Record().Add("operation_complete", Record().Add("seconds", seconds))
                       : Record().Add("operation_complete", "yes").Add("seconds", seconds));
    return kExitOk;
  };
  ViBoolean simulated = VI_FALSE;
  if (!context.Check(halvx_GetAttributeViBoolean(context.vi(), "", IVI_ATTR_SIMULATE, &simulated), "reading Simulate"))
    return kExitDriver;
  if (simulated) return done();  // nothing is pending in simulation
  long ese = 0, sre = 0, esr = 0;
  // The event register is read (and so cleared) first: an earlier operation complete must not count.
  if (!QueryNumber(context, "*ESE?", &ese) || !QueryNumber(context, "*SRE?", &sre) ||
      !QueryNumber(context, "*ESR?", &esr))
    return kExitDriver;
  const ViStatus enabled = hvx_enable_service_request(context.vi());
  const bool delivered = enabled >= 0;
  if (!delivered && enabled != HALVX_ERROR_FUNCTION_NOT_SUPPORTED &&
      !context.Check(enabled, "enabling service requests"))
    return kExitDriver;
  const RequestsOff off{delivered ? context.vi() : 0};
  struct Restore {
    ViSession vi;
    std::string message;
    // A failure here would hide the command's own outcome; the next *CLS or *RST is no help, so
    // the user is told.
    ~Restore() {
      if (WriteMessage(vi, message) < 0)
        std::fprintf(stderr, "halvx: warning: could not restore %s\n", message.c_str());
    }
  } restore{context.vi(), "*ESE " + std::to_string(ese) + ";*SRE " + std::to_string(sre)};
  if (!context.Check(WriteMessage(context.vi(), "*ESE 1;*SRE 32;*OPC"), "sending *OPC")) return kExitDriver;
  for (;;) {
    if (delivered) {
      ViInt16 stb = -1;
      const ViStatus status = hvx_wait_service_request(context.vi(), RemainingMs(deadline), &stb);
      if (status == HALVX_VISA_ERROR_TMO) return TimedOut(context, "no operation complete", timeoutMs);
      // Requests that were lost still leave the register to ask.
      if (status != HALVX_VISA_ERROR_QUEUE_OVERFLOW && !context.Check(status, "waiting for a service request"))
        return kExitDriver;
      if (status >= 0 && stb >= 0 && !(stb & kStbEsb)) continue;  // another cause: wait on
    }
    if (!QueryNumber(context, "*ESR?", &esr)) return kExitDriver;
    if (esr & kEsrOpc) return done();
    if (!delivered) {
      if (Clock::now() >= deadline) return TimedOut(context, "no operation complete", timeoutMs);
      // Nothing can wake this poll early: the time-out bounds it.
      std::this_thread::sleep_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
  }
}

// The event registers a request's status byte summarises, read (which clears them, so that the
// next cause raises the next request) and decoded.
bool ReadSummarised(Context& context, ViInt16 stb, bool json, Record* event) {
  struct Summary {
    int stbBit;
    const char* name;
    ViAttr attribute;
    BitNames bits;
  };
  const Summary summaries[] = {
      {kStbEsb, "standard_event", HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT, StandardEventBits()},
      {kStbQues, "questionable_event", HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, QuestionableBits()},
      {kStbOper, "operation_event", HALVX_ATTR_STATUS_OPERATION_EVENT, OperationBits()},
  };
  for (const Summary& s : summaries) {
    if (stb < 0 || !(stb & s.stbBit)) continue;
    ViInt32 value = 0;
    if (!context.Check(halvx_GetAttributeViInt32(context.vi(), "", s.attribute, &value),
                       std::string("reading the ") + s.name + " register"))
      return false;
    if (json)
      event->Add(s.name, Record().Add("value", static_cast<std::int64_t>(value)).Add("bits", BitList(value, s.bits)));
    else
      event->Add(s.name, DecodedText(value, s.bits));
  }
  return true;
}

}  // namespace

int RunWait(Context& context, const std::string& what, int timeoutMs) {
  // As found: the status check after each call would read *ESR? and take the completion away.
  if (const int rc = context.Open(OpenMode::kAsFound)) return rc;
  return what == "srq" ? WaitRequest(context, timeoutMs) : WaitOperationComplete(context, timeoutMs);
}

int RunMonitorEvents(Context& context, double duration) {
  if (const int rc = context.Open(OpenMode::kAsFound)) return rc;
  if (!context.Check(hvx_enable_service_request(context.vi()), "enabling service requests")) return kExitDriver;
  const RequestsOff off{context.vi()};
  const bool json = context.globals().json;
  const StopSignal stop;
  const auto end =
      duration < 0
          ? Clock::time_point::max()
          : Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration));
  long long count = 0, lost = 0;
  const char* stopped = "duration";
  for (;;) {
    if (stop.Requested()) {
      stopped = "signal";
      break;
    }
    if (Clock::now() >= end) break;
    ViInt16 stb = -1;
    const ViInt32 slice = end == Clock::time_point::max() ? kEventSliceMs : std::min(kEventSliceMs, RemainingMs(end));
    const ViStatus status = hvx_wait_service_request(context.vi(), slice, &stb);
    if (status == HALVX_VISA_ERROR_TMO) continue;
    if (status == HALVX_VISA_ERROR_QUEUE_OVERFLOW) {
      ++lost;
      std::fprintf(stderr, "halvx: warning: service requests were lost: the queue was full\n");
      continue;
    }
    if (!context.Check(status, "waiting for a service request")) return kExitDriver;
    ++count;
    Record event;
    event.Add("time", UtcTimestamp(std::chrono::system_clock::now()));
    for (auto& field : StatusByteRecord(json, stb).fields) event.Add(field.first, std::move(field.second));
    if (!ReadSummarised(context, stb, json, &event)) return kExitDriver;
    if (json) {
      context.Print(Record().Add("event", event));
    } else {
      std::string line = event.fields[0].second.v.index() == 1 ? std::get<std::string>(event.fields[0].second.v) : "";
      for (std::size_t i = 1; i < event.fields.size(); ++i) {
        const auto& text = event.fields[i].second.v;
        line += "  " + event.fields[i].first + " " + (text.index() == 1 ? std::get<std::string>(text) : "");
      }
      std::printf("%s\n", TerminalText(line).c_str());
      std::fflush(stdout);
    }
  }
  Record summary;
  summary.Add("requests", static_cast<std::int64_t>(count)).Add("stopped", stopped);
  if (lost) summary.Add("overflows", static_cast<std::int64_t>(lost));
  context.Print(json ? Record().Add("summary", summary) : summary);
  return kExitOk;
}

}  // namespace halvx::cli
