// `halvx monitor`: voltage and current at an interval until a duration ends or a stop signal
// comes; every sample written as it is taken (CSV, JSON lines, a live line), then an SVG chart
// and a summary with charge and energy.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "commands.h"
#include "quantities.h"
#include "stop_signal.h"
#include "svg_chart.h"

namespace halvx::cli {
namespace {

// Minimum, maximum and mean of one quantity.
struct Range {
  // Starting at +infinity and -infinity lets the first Add replace both bounds; with no samples
  // they stay infinite, so RangeRecord checks the count before showing them.
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  double sum = 0;

  // The mean is not kept here: it is sum divided by the Totals count.
  void Add(double x) { min = std::min(min, x), max = std::max(max, x), sum += x; }
};

// What the summary says, kept as the samples come, so that a run without a chart needs no memory
// for its samples.
struct Totals {
  // Zero means first and last hold no sample yet.
  long long count = 0;
  Range volts, amperes, watts;
  double ampereHours = 0, wattHours = 0;
  // first is set only by the first Add and last by every Add; the summary's duration is
  // last.seconds minus first.seconds.
  Sample first{}, last{};

  void Add(const Sample& s) {
    // Trapezoids over the real times between samples.
    if (count > 0) {
      // Samples at 10.0 s and 10.5 s give 0.5 / 3600 ≈ 0.000139 h.
      const double hours = (s.seconds - last.seconds) / 3600.0;
      // Trapezoid: the mean of the two currents times the hours between them, so 1 A then 3 A over
      // that 0.5 s adds 2 × 0.000139 ≈ 0.000278 Ah.
      ampereHours += (last.amperes + s.amperes) / 2 * hours;
      // The power at each end is volts times amperes, and the mean of the two powers times the
      // hours gives watt-hours.
      wattHours += (last.volts * last.amperes + s.volts * s.amperes) / 2 * hours;
    } else {
      // The first sample only opens the integration: charge and energy stay zero until a second
      // one comes.
      first = s;
    }
    // The watts range uses the same product as the energy, so the power figures agree with it.
    volts.Add(s.volts), amperes.Add(s.amperes), watts.Add(s.volts * s.amperes);
    last = s;
    ++count;
  }
};

// A value of the summary: rounded in JSON, with its unit in text.
Value Shown(bool json, double value, Quantity quantity) {
  // JSON gets a rounded number and text gets a string with its unit.
  return json ? Value(Rounded(value, quantity)) : Value(WithUnit(value, quantity));
}

Record RangeRecord(bool json, const Totals& totals, const Range& range, Quantity quantity) {
  // With no samples, min and max would be infinities and the mean 0/0, so nulls are shown instead.
  if (totals.count == 0) return Record().Add("min", Value()).Add("max", Value()).Add("mean", Value());
  return Record()
      .Add("min", Shown(json, range.min, quantity))
      .Add("max", Shown(json, range.max, quantity))
      .Add("mean", Shown(json, range.sum / static_cast<double>(totals.count), quantity));
}

bool WriteChart(Context& context, const MonitorArgs& args, const std::vector<Sample>& samples) {
  std::string title = args.title;
  // The default title names the resource as the context shows it.
  if (title.empty()) title = "halvx monitor: " + context.ResourceShown();
  FILE* svg = std::fopen(args.svgPath.c_str(), "w");
  const std::string text = RenderChart(samples, title);
  // ok needs an open file and a complete write; a short write counts as a failure.
  const bool ok = svg && std::fwrite(text.data(), 1, text.size(), svg) == text.size();
  // fclose runs whenever the file opened, even after a failed write, so the handle is released; a
  // failing close, which can hold a late write error, is reported like one.
  if ((svg && std::fclose(svg) != 0) || !ok) {
    context.Fail("file", "cannot write " + args.svgPath);
    return false;
  }
  return true;
}

}  // namespace

int RunMonitor(Context& context, const MonitorArgs& args) {
  // JSON turns every sample into a record, rules out the live line and rounds the summary's
  // values.
  const bool json = context.globals().json;
  // Files first: a typing mistake in a path should not cost a whole run.
  FILE* csv = nullptr;
  if (!args.csvPath.empty()) {
    csv = std::fopen(args.csvPath.c_str(), "w");
    // Writing and flushing the header at once reports an unwritable path or a full disk before the
    // instrument is opened.
    if (!csv || std::fputs("time_s,timestamp_utc,voltage_V,current_A,power_W\n", csv) < 0 || std::fflush(csv) != 0) {
      // The file is closed here by hand because CsvCloser does not exist yet.
      if (csv) std::fclose(csv);
      context.Fail("file", "cannot write " + args.csvPath);
      return kExitFailure;
    }
  }
  // CsvCloser holds a reference to csv, so it sees the nullptr set after the explicit close below
  // and does not close twice; it covers every early return, including a failed Open.
  struct CsvCloser {
    FILE*& file;
    ~CsvCloser() {
      if (file) std::fclose(file);
    }
  } closeCsv{csv};
  // A nonzero result of Open is the exit code; the CSV then holds only its header.
  if (const int rc = context.Open()) return rc;

  const StopSignal stop;
  // The live line appears when asked for or when stdout is a terminal, never in JSON, where it
  // would mix with the records.
  const bool live = !json && (args.live || ::isatty(STDOUT_FILENO));
  // A double number of seconds in clock ticks: 0.25 becomes 250 ms.
  const auto interval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(args.interval));
  const auto start = std::chrono::steady_clock::now();
  // A negative duration means no end; time_point::max() stands for it instead of an addition that
  // could overflow.
  const auto end = args.duration < 0 ? std::chrono::steady_clock::time_point::max()
                                     : start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(args.duration));
  Totals totals;
  std::vector<Sample> samples;  // for the chart only
  const char* stopped = "duration";
  bool failed = false;
  // next advances by whole intervals from start, so the time a measurement takes does not shift
  // the schedule.
  for (auto next = start;;) {
    // Checked before every measurement, so a signal during the output takes no further reading.
    if (stop.Requested()) {
      stopped = "signal";
      break;
    }
    ViReal64 amperes = 0, volts = 0;
    const auto wall = std::chrono::system_clock::now();
    const auto before = std::chrono::steady_clock::now();
    const ViStatus status = halvx_MeasureAll(context.vi(), "", &amperes, &volts);
    const auto after = std::chrono::steady_clock::now();
    // A failed measurement ends the live line first, so the error starts on its own line.
    if (status < 0 && live) std::printf("\n");
    // failed makes the code below keep the files and the chart, skip the final newline and return
    // kExitDriver.
    if (!context.Check(status, "measuring")) {
      failed = true;
      break;
    }
    // The sample's time is the middle of its measurement.
    const double t = std::chrono::duration<double>(before - start).count() +
                     std::chrono::duration<double>(after - before).count() / 2;
    const Sample sample{t, volts, amperes};
    totals.Add(sample);
    // Samples are stored only for a chart; Totals alone covers the summary.
    if (!args.svgPath.empty()) samples.push_back(sample);
    const double watts = volts * amperes;
    // The wall clock moves by half the measurement time, to the same middle that t uses.
    const std::string stamp =
        UtcTimestamp(wall + std::chrono::duration_cast<std::chrono::system_clock::duration>((after - before) / 2));
    if (csv) {
      const std::string row = NumberText(t, Quantity::kSeconds) + "," + stamp + "," +
                              NumberText(volts, Quantity::kVoltage) + "," + NumberText(amperes, Quantity::kCurrent) +
                              "," + NumberText(watts, Quantity::kPower) + "\n";
      // Each row is flushed, so the file holds every sample taken so far even if the process is
      // killed.
      if (std::fputs(row.c_str(), csv) < 0 || std::fflush(csv) != 0) {
        if (live) std::printf("\n");
        context.Fail("file", "cannot write " + args.csvPath);
        // The chart is not written on this path; CsvCloser closes the file.
        return kExitFailure;
      }
    }
    if (json) {
      const Record line = Record()
                              .Add("seconds", Rounded(t, Quantity::kSeconds))
                              .Add("timestamp", stamp)
                              .Add("voltage", Rounded(volts, Quantity::kVoltage))
                              .Add("current", Rounded(amperes, Quantity::kCurrent))
                              .Add("power", Rounded(watts, Quantity::kPower));
      // Each sample is wrapped as "sample", so a reader can tell it from the closing "summary"
      // record.
      context.Print(Record().Add("sample", line));
    }
    if (live) {
      // The carriage return puts each sample over the one before; the last field is the count so
      // far.
      std::printf("\r%10s  %10s  %10s  %10s  (%lld)", WithUnit(t, Quantity::kSeconds).c_str(),
                  WithUnit(volts, Quantity::kVoltage).c_str(), WithUnit(amperes, Quantity::kCurrent).c_str(),
                  WithUnit(watts, Quantity::kPower).c_str(), totals.count);
      std::fflush(stdout);
    }
    next += interval;
    // The loop ends before waiting when the next sample would fall after the end: a 1 s duration
    // at 0.4 s samples at 0, 0.4 and 0.8 s, and then 1.2 > 1 stops it.
    if (next > end) break;
    // true from WaitUntil means a stop signal came during the wait.
    if (stop.WaitUntil(next)) {
      stopped = "signal";
      break;
    }
  }
  // After a failure the newline was already printed before the error.
  if (live && !failed) std::printf("\n");

  if (csv) {
    // An explicit close catches an error in the final flush; the nullptr keeps CsvCloser from
    // closing again.
    const int closed = std::fclose(csv);
    csv = nullptr;
    if (closed != 0) {
      context.Fail("file", "cannot write " + args.csvPath);
      return kExitFailure;
    }
  }
  // The chart keeps what was measured, also when the run ended with a failure.
  if (!args.svgPath.empty() && !WriteChart(context, args, samples)) return kExitFailure;
  // The driver failure's exit code comes only after the CSV and the chart are saved, and no
  // summary is printed.
  if (failed) return kExitDriver;

  Record summary;
  // One sample gives 0 seconds, and so does none.
  summary.Add("samples", static_cast<std::int64_t>(totals.count))
      .Add("seconds", Shown(json, totals.count ? totals.last.seconds - totals.first.seconds : 0.0, Quantity::kSeconds))
      .Add("stopped", stopped)
      .Add("voltage", RangeRecord(json, totals, totals.volts, Quantity::kVoltage))
      .Add("current", RangeRecord(json, totals, totals.amperes, Quantity::kCurrent))
      .Add("power", RangeRecord(json, totals, totals.watts, Quantity::kPower))
      .Add("charge", Shown(json, totals.ampereHours, Quantity::kCharge))
      .Add("energy", Shown(json, totals.wattHours, Quantity::kEnergy));
  if (!args.csvPath.empty()) summary.Add("csv", args.csvPath);
  if (!args.svgPath.empty()) summary.Add("svg", args.svgPath);
  context.Print(json ? Record().Add("summary", summary) : summary);
  return kExitOk;
}

}  // namespace halvx::cli
