// `halvx monitor --metrics [PORT]` and `--serve [PORT]`: the sampling threads' cache served over
// HTTP, as Prometheus/OpenMetrics metrics for several instruments and as a live page (with an
// event stream and the samples as CSV) for one.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "http_server.h"
#include "metrics.h"
#include "monitor_sampler.h"
#include "quantities.h"
#include "stop_signal.h"
#include "web_page.h"

namespace halvx::cli {
namespace {

// Readings the live view keeps for its chart and CSV (about 14 hours at the default interval).
constexpr std::size_t kKeptReadings = 100000;
// Readings a page gets when it connects (the chart shows no more).
constexpr std::size_t kHistorySent = 1200;
// Event streams served at once; each holds a server thread.
constexpr int kMaxStreams = 4;
// A comment on an idle stream, so that a client that went away is noticed.
constexpr std::chrono::milliseconds kKeepAlive{1000};

// Short keys for a reading in the event stream and in state.json; power is derived from volts and
// amperes here.
Record ReadingRecord(const Reading& r) {
  return Record()
      .Add("seq", static_cast<std::int64_t>(r.seq))
      .Add("t", Rounded(r.seconds, Quantity::kSeconds))
      .Add("v", Rounded(r.volts, Quantity::kVoltage))
      .Add("i", Rounded(r.amperes, Quantity::kCurrent))
      .Add("p", Rounded(r.volts * r.amperes, Quantity::kPower))
      .Add("vset", Rounded(r.voltsSet, Quantity::kVoltage))
      .Add("ilim", Rounded(r.amperesLimit, Quantity::kCurrent))
      .Add("out", r.outputOn)
      .Add("ovp", r.overVoltage)
      .Add("ocp", r.overCurrent)
      .Add("wdog", r.watchdog);
}

// The error appears only while the instrument is down; once it is up again, an earlier error is
// left out.
std::string StatusJson(const SamplerState& s) {
  Record r;
  r.Add("up", s.up).Add("errors", static_cast<std::int64_t>(s.errors));
  if (!s.up && !s.lastError.empty()) r.Add("error", s.lastError);
  return ToJson(r);
}

// The whole kept history, up to kKeptReadings rows, in the same time and timestamp form as the
// plain monitor's CSV plus the set values and trip flags.
std::string Csv(const Sampler& sampler) {
  std::string out =
      "time_s,timestamp_utc,voltage_V,current_A,power_W,voltage_set_V,current_limit_A,output_on,"
      "ov_tripped,oc_tripped,watchdog_tripped\n";
  for (const Reading& r : sampler.Since(0)) {
    // unixSeconds goes back to a system_clock time point, so UtcTimestamp formats it like a live
    // sample.
    const auto wall = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(r.unixSeconds)));
    out += NumberText(r.seconds, Quantity::kSeconds) + "," + UtcTimestamp(wall) + "," +
           NumberText(r.volts, Quantity::kVoltage) + "," + NumberText(r.amperes, Quantity::kCurrent) + "," +
           NumberText(r.volts * r.amperes, Quantity::kPower) + "," + NumberText(r.voltsSet, Quantity::kVoltage) + "," +
           NumberText(r.amperesLimit, Quantity::kCurrent) + "," + (r.outputOn ? "1" : "0") + "," +
           (r.overVoltage ? "1" : "0") + "," + (r.overCurrent ? "1" : "0") + "," + (r.watchdog ? "1" : "0") + "\n";
  }
  return out;
}

// The event stream of the live view: the recent readings first, then each new one as it comes,
// and a "status" event whenever the instrument goes up or down.
void Stream(const Sampler& sampler, const StreamWriter& write) {
  // This history only fixes where the stream starts; the loop below fetches the readings again and
  // sends them.
  std::vector<Reading> history = sampler.Since(0);
  // With 5000 kept, the oldest 3800 are dropped and 1200 remain.
  if (history.size() > kHistorySent) history.erase(history.begin(), history.end() - kHistorySent);
  // One below the oldest reading kept, so the first Since(seq) returns exactly that history and
  // anything newer; with none kept, 0 takes every reading to come.
  std::uint64_t seq = history.empty() ? 0 : history.front().seq - 1;
  // -1 equals neither down nor up, so the first pass always sends a status event.
  int lastUp = -1;
  for (;;) {
    std::string chunk;
    const SamplerState state = sampler.State();
    // A status event is sent only when up changes, not with every reading.
    if (lastUp != static_cast<int>(state.up)) {
      lastUp = state.up;
      chunk += "event: status\ndata: " + StatusJson(state) + "\n\n";
    }
    for (const Reading& r : sampler.Since(seq)) {
      // Each event's id is the reading's seq.
      chunk += "id: " + std::to_string(r.seq) + "\ndata: " + ToJson(ReadingRecord(r)) + "\n\n";
      seq = r.seq;
    }
    // A failed write means the client is gone; returning frees the server thread the stream holds.
    if (!chunk.empty() && !write(chunk)) return;
    // When no newer reading came within kKeepAlive, or the sampler stops, a comment is written;
    // its failure shows a closed client, and Stopping ends the stream during shutdown.
    if (!sampler.WaitNewer(seq, kKeepAlive)) {
      if (sampler.Stopping() || !write(": keep-alive\n\n")) return;
    }
  }
}

void AddMetrics(HttpServer& server, const std::vector<std::unique_ptr<Sampler>>& samplers) {
  // samplers is captured by reference: the vector must outlive the server, which holds because
  // RunMonitorServers stops the servers before it returns.
  server.Get("/metrics", [&samplers](const HttpRequest& req) {
    std::vector<SamplerState> states;
    states.reserve(samplers.size());
    // Each state is a copy taken under that sampler's lock, so a scrape reads the cache and never
    // waits for an instrument.
    for (const auto& s : samplers) states.push_back(s->State());
    // The format is negotiated anew for each request from its Accept header.
    const MetricsFormat format = NegotiateMetricsFormat(req.accept);
    return HttpResponse{200, MetricsContentType(format), RenderMetrics(states, format), ""};
  });
}

void AddLiveView(HttpServer& server, const Sampler& sampler, const std::string& name) {
  server.Get("/", [name](const HttpRequest&) {
    return HttpResponse{200, "text/html; charset=utf-8", LiveViewPage(name), ""};
  });
  // sampler is captured by reference, like samplers for the metrics, and must outlive the server.
  server.Get("/samples.csv", [&sampler](const HttpRequest&) {
    return HttpResponse{200, "text/csv; charset=utf-8", Csv(sampler), "attachment; filename=\"samples.csv\""};
  });
  server.Get("/state.json", [&sampler](const HttpRequest&) {
    const SamplerState s = sampler.State();
    Record r;
    r.Add("instrument", s.name).Add("up", s.up).Add("errors", static_cast<std::int64_t>(s.errors));
    // last is null until the first successful reading.
    r.Add("last", s.everRead ? Value(ReadingRecord(s.last)) : Value());
    // Unlike StatusJson, the last error is shown even after the instrument is up again.
    if (!s.lastError.empty()) r.Add("last_error", s.lastError);
    return HttpResponse{200, "application/json", ToJson(r) + "\n", ""};
  });
  // At most kMaxStreams pages stream at once; each stream runs Stream until its client leaves or
  // the samplers stop.
  server.GetStream(
      "/events", "text/event-stream", [&sampler](const StreamWriter& write) { Stream(sampler, write); }, kMaxStreams);
}

}  // namespace

int RunMonitorServers(Context& context, const MonitorArgs& args) {
  const Globals& g = context.globals();
  std::vector<std::string> names = args.names;
  // Without names, --resource is used, or with --simulate a fixed local socket resource.
  if (names.empty()) {
    if (g.resource.empty() && !g.simulate) {
      context.Fail("usage error", "monitor: no instrument given: name them after the options, or use --resource");
      return kExitUsage;
    }
    names.push_back(g.resource.empty() ? "TCPIP0::127.0.0.1::5025::SOCKET" : g.resource);
  }
  // A negative port means that the server was not asked for.
  if (args.servePort >= 0 && names.size() > 1) {
    context.Fail("usage error", "monitor --serve shows one instrument; --metrics takes several");
    return kExitUsage;
  }
  std::vector<std::unique_ptr<Sampler>> samplers;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SamplerOptions o;
    o.name = names[i];
    o.extraOptions = g.options;
    o.timeoutMs = g.timeoutMs;
    o.simulate = g.simulate;
    o.interval = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(args.interval));
    // Only the first sampler keeps history, and only with --serve; metrics need no more than the
    // latest state.
    o.keep = args.servePort >= 0 && i == 0 ? kKeptReadings : 0;
    samplers.push_back(std::make_unique<Sampler>(std::move(o)));
  }

  // One server per port; --metrics and --serve on the same port share it.
  std::map<int, std::unique_ptr<HttpServer>> servers;
  std::vector<std::unique_ptr<HttpServer>> anyPort;  // port 0: each its own
  // A nonzero port always returns the same server, so --metrics and --serve on it share one; port
  // 0 always gives a new server, each on its own chosen port.
  auto serverFor = [&](int port) -> HttpServer& {
    if (port == 0) return *anyPort.emplace_back(std::make_unique<HttpServer>());
    auto& slot = servers[port];
    if (!slot) slot = std::make_unique<HttpServer>();
    return *slot;
  };
  HttpServer* metricsServer = nullptr;
  HttpServer* liveServer = nullptr;
  if (args.metricsPort >= 0) {
    metricsServer = &serverFor(args.metricsPort);
    AddMetrics(*metricsServer, samplers);
  }
  if (args.servePort >= 0) {
    liveServer = &serverFor(args.servePort);
    AddLiveView(*liveServer, *samplers.front(), names.front());
  }
  auto start = [&](HttpServer* server, int port) {
    // A positive port() means this server is already running because both options named the same
    // port; nothing more is done.
    if (!server || server->port() > 0) return true;
    std::string error;
    if (server->Start(args.bindAddress, port, &error)) return true;
    context.Fail("network", "monitor: " + error);
    return false;
  };
  // Servers start before the samplers, so a port that cannot be bound ends the run before any
  // instrument is opened.
  if (!start(metricsServer, args.metricsPort) || !start(liveServer, args.servePort)) return kExitFailure;
  for (auto& s : samplers) s->Start();

  const StopSignal stop;
  Record listening;
  // port() is the bound port, so a request for port 0 prints the one chosen.
  if (metricsServer) listening.Add("metrics", UrlOf(args.bindAddress, metricsServer->port()) + "/metrics");
  if (liveServer) listening.Add("live_view", UrlOf(args.bindAddress, liveServer->port()) + "/");
  context.Print(g.json ? Record().Add("listening", listening) : listening);
  // Flushed at once, so a program reading through a pipe gets the URLs before the run ends.
  std::fflush(stdout);

  const auto end = args.duration < 0 ? std::chrono::steady_clock::time_point::max()
                                     : std::chrono::steady_clock::now() +
                                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(args.duration));
  // Blocks until a signal or the end; true means the signal.
  const bool bySignal = stop.WaitUntil(end);

  // The streams end first (they wait on the samplers), then the servers, then the sessions.
  for (auto& s : samplers) s->WakeAll();
  // Stopping the servers comes after WakeAll, so any stream waiting in WaitNewer has already been
  // released and sees Stopping.
  for (auto& [port, server] : servers) server->Stop();
  for (auto& server : anyPort) server->Stop();
  // Stop joins each sampling thread and closes its session; the states stay readable for the
  // summary.
  for (auto& s : samplers) s->Stop();
  Record summary;
  summary.Add("stopped", bySignal ? "signal" : "duration");
  for (const auto& s : samplers) {
    const SamplerState st = s->State();
    // seq rises by one per successful reading, so the last seq counts them.
    summary.Add(st.name, Record()
                             .Add("readings", static_cast<std::int64_t>(st.last.seq))
                             .Add("errors", static_cast<std::int64_t>(st.errors)));
  }
  context.Print(g.json ? Record().Add("summary", summary) : summary);
  // The run succeeds even when an instrument stayed down; its failures show only in the errors
  // count.
  return kExitOk;
}

}  // namespace halvx::cli
