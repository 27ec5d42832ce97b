// `halvx monitor`: voltage and current at an interval for a bounded time, with a live line, CSV
// and an SVG chart.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "commands.h"
#include "svg_chart.h"

namespace halvx::cli {
namespace {

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace

int RunMonitor(Context& context, const MonitorArgs& args) {
  // Files first: a typing mistake in a path should not cost a whole run.
  std::ofstream csv;
  if (!args.csvPath.empty()) {
    csv.open(args.csvPath, std::ios::out | std::ios::trunc);
    if (!csv) {
      context.Fail("file", "cannot write " + args.csvPath);
      return kExitFailure;
    }
    csv << "time_s,timestamp_utc,voltage_V,current_A\n";
  }
  if (const int rc = context.Open()) return rc;

  const bool live = !context.globals().json && (args.live || ::isatty(STDOUT_FILENO));
  const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(args.interval));
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(args.duration));
  // The count is bounded by the duration; the cap guards against a clock that stands still.
  const long long maxSamples = static_cast<long long>(std::floor(args.duration / args.interval)) + 1;

  std::vector<Sample> samples;
  auto next = start;
  for (long long i = 0; i < maxSamples; ++i) {
    ViReal64 amperes = 0, volts = 0;
    const auto wall = std::chrono::system_clock::now();
    const auto now = std::chrono::steady_clock::now();
    if (!context.Check(halvx_MeasureAll(context.vi(), "", &amperes, &volts), "measuring")) {
      if (live) std::printf("\n");
      return kExitDriver;
    }
    const double t = std::chrono::duration<double>(now - start).count();
    samples.push_back({t, volts, amperes});
    if (csv.is_open()) csv << FormatReal(t) << ',' << UtcTimestamp(wall) << ',' << FormatReal(volts) << ',' << FormatReal(amperes) << '\n';
    if (live) {
      std::printf("\r%8.2f s  %12.6g V  %12.6g A  (%lld)", t, volts, amperes, i + 1);
      std::fflush(stdout);
    }
    next += interval;
    if (next > end) break;
    std::this_thread::sleep_until(next);
  }
  if (live) std::printf("\n");

  if (csv.is_open()) {
    csv.close();
    if (!csv) {
      context.Fail("file", "cannot write " + args.csvPath);
      return kExitFailure;
    }
  }
  if (!args.svgPath.empty()) {
    std::string title = args.title;
    if (title.empty()) {
      std::string resource = context.globals().resource.empty() ? "simulated supply" : context.globals().resource;
      title = "halvx monitor: " + resource;
    }
    std::ofstream svg(args.svgPath, std::ios::out | std::ios::trunc);
    svg << RenderChart(samples, title);
    svg.close();
    if (!svg) {
      context.Fail("file", "cannot write " + args.svgPath);
      return kExitFailure;
    }
  }

  double vMin = samples.front().volts, vMax = vMin, aMin = samples.front().amperes, aMax = aMin, vSum = 0, aSum = 0;
  for (const Sample& s : samples) {
    vMin = std::min(vMin, s.volts), vMax = std::max(vMax, s.volts), vSum += s.volts;
    aMin = std::min(aMin, s.amperes), aMax = std::max(aMax, s.amperes), aSum += s.amperes;
  }
  const double n = static_cast<double>(samples.size());
  Record result;
  result.Add("samples", static_cast<std::int64_t>(samples.size()))
      .Add("seconds", samples.back().seconds)
      .Add("voltage", Record().Add("min", vMin).Add("max", vMax).Add("mean", vSum / n))
      .Add("current", Record().Add("min", aMin).Add("max", aMax).Add("mean", aSum / n));
  if (!args.csvPath.empty()) result.Add("csv", args.csvPath);
  if (!args.svgPath.empty()) result.Add("svg", args.svgPath);
  context.Print(result);
  return kExitOk;
}

}  // namespace halvx::cli
