// SVG rendering of the monitor's series.
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output.h"

namespace halvx::cli {
namespace {

// These are the canvas size and the margins in SVG user units. The left margin holds the voltage
// labels and the right margin the current labels.
constexpr double kWidth = 900, kHeight = 480;
constexpr double kLeft = 80, kRight = 80, kTop = 60, kBottom = 60;
constexpr const char* kVoltColour = "#1f5fbf";
constexpr const char* kAmpColour = "#c0392b";

// Only the title goes through here; these four characters would otherwise end the text node or
// break the markup around it.
std::string Escape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Coordinates are written with two decimals to keep the points strings short.
std::string Num(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", d);
  return buf;
}

// Tick labels use %.6g, so a step sum such as 0.30000000000000004 prints as "0.3".
std::string Label(double d) {
  if (std::fabs(d) < 1e-12) d = 0;  // no "-0" or "1e-17" at the origin
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", d);
  return buf;
}

}  // namespace

// This widens [lo, hi] outward to multiples of a 1, 2 or 5 step and returns the ticks in between.
// The widened bounds are written back so the scale mappings and the ticks agree.
std::vector<double> NiceTicks(double* lo, double* hi, int count) {
  // A non-finite bound replaces the range with 0 to 1.
  if (!std::isfinite(*lo) || !std::isfinite(*hi)) *lo = 0, *hi = 1;
  // A collapsed range is padded, otherwise the step would be zero. For example, lo = hi = 12 gets
  // a pad of 1.2 and becomes 10.8 to 13.2, while lo = hi = 0 gets a pad of 0.5.
  if (*hi - *lo < 1e-9) {
    const double pad = std::max(std::fabs(*hi) * 0.1, 0.5);
    *lo -= pad;
    *hi += pad;
  }
  const double raw = (*hi - *lo) / std::max(count, 1);
  // For example, 0 to 13.2 with count 6 gives raw 2.2 and magnitude 1. Candidates 1 and 2 are
  // below raw, so the step is 5, and the range widens to 0 to 15 with ticks 0, 5, 10, 15.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    if (step >= raw) break;
  }
  *lo = std::floor(*lo / step) * step;
  *hi = std::ceil(*hi / step) * step;
  std::vector<double> ticks;
  // At most 1001 ticks are made. The 1e-6 step tolerance keeps the hi tick when the floating-point
  // sum lands just above it.
  for (int i = 0; i <= 1000; ++i) {
    const double t = *lo + i * step;
    if (t > *hi + step * 1e-6) break;
    ticks.push_back(t);
  }
  return ticks;
}

std::string RenderChart(const std::vector<Sample>& samples, const std::string& title) {
  // These bounds are used as they stand when there are no samples.
  double t0 = 0, t1 = 1, v0 = 0, v1 = 1, a0 = 0, a1 = 1;
  if (!samples.empty()) {
    // The time axis starts at 0 s and ends at the last sample's seconds.
    t1 = samples.back().seconds;
    v0 = v1 = samples.front().volts;
    a0 = a1 = samples.front().amperes;
    for (const Sample& s : samples) {
      v0 = std::min(v0, s.volts), v1 = std::max(v1, s.volts);
      a0 = std::min(a0, s.amperes), a1 = std::max(a1, s.amperes);
    }
    // Levels of a supply read best from zero.
    v0 = std::min(v0, 0.0), a0 = std::min(a0, 0.0);
    // Headroom, so that a flat series does not run along the frame.
    v1 += (v1 - v0) * 0.1, a1 += (a1 - a0) * 0.1;
    // For example, a single sample at 0 s would give a zero-width time axis, so it becomes 0 to 1
    // s.
    if (t1 <= t0) t1 = t0 + 1;
  }
  // The tick calls widen the bounds in place, and the mapping lambdas capture them by reference,
  // so they scale to the widened ranges.
  const std::vector<double> tTicks = NiceTicks(&t0, &t1, 10);
  const std::vector<double> vTicks = NiceTicks(&v0, &v1, 6);
  const std::vector<double> aTicks = NiceTicks(&a0, &a1, 6);

  // With these margins the plot area is 740 by 360 units.
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  auto x = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * plotW; };
  // The value is subtracted from the bottom edge because SVG's y axis grows downward, which puts
  // larger values higher.
  auto yv = [&](double v) { return kTop + plotH - (v - v0) / (v1 - v0) * plotH; };
  auto ya = [&](double a) { return kTop + plotH - (a - a0) / (a1 - a0) * plotH; };

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth) + "\" height=\"" + Num(kHeight) +
         "\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + Num(kLeft) + "\" y=\"28\" font-size=\"16\">" + Escape(title) + "</text>\n";

  // Grid and tick labels.
  svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  // Vertical grid lines come from the time ticks and horizontal ones from the voltage ticks only;
  // current ticks get labels on the right edge but no lines.
  for (const double t : tTicks)
    svg += "<line x1=\"" + Num(x(t)) + "\" y1=\"" + Num(kTop) + "\" x2=\"" + Num(x(t)) + "\" y2=\"" +
           Num(kTop + plotH) + "\"/>\n";
  for (const double v : vTicks)
    svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(yv(v)) + "\" x2=\"" + Num(kLeft + plotW) + "\" y2=\"" +
           Num(yv(v)) + "\"/>\n";
  svg += "</g>\n";
  svg += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" + Num(plotW) + "\" height=\"" + Num(plotH) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  for (const double t : tTicks)
    svg += "<text x=\"" + Num(x(t)) + "\" y=\"" + Num(kTop + plotH + 18) + "\" text-anchor=\"middle\">" + Label(t) +
           "</text>\n";
  for (const double v : vTicks)
    svg += "<text x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(yv(v) + 4) + "\" text-anchor=\"end\" fill=\"" + kVoltColour +
           "\">" + Label(v) + "</text>\n";
  for (const double a : aTicks)
    svg += "<text x=\"" + Num(kLeft + plotW + 8) + "\" y=\"" + Num(ya(a) + 4) + "\" text-anchor=\"start\" fill=\"" +
           kAmpColour + "\">" + Label(a) + "</text>\n";

  // Axis titles with units.
  svg += "<text x=\"" + Num(kLeft + plotW / 2) + "\" y=\"" + Num(kHeight - 16) +
         "\" text-anchor=\"middle\">Time (s)</text>\n";
  svg += "<text transform=\"translate(22 " + Num(kTop + plotH / 2) + ") rotate(-90)\" text-anchor=\"middle\" fill=\"" +
         kVoltColour + "\">Voltage (V)</text>\n";
  svg += "<text transform=\"translate(" + Num(kWidth - 18) + " " + Num(kTop + plotH / 2) +
         ") rotate(90)\" text-anchor=\"middle\" fill=\"" + kAmpColour + "\">Current (A)</text>\n";

  // The series.
  if (samples.empty()) {
    // With no samples, the frame and axes are still drawn and this note marks the empty plot.
    svg += "<text x=\"" + Num(kLeft + plotW / 2) + "\" y=\"" + Num(kTop + plotH / 2) +
           "\" text-anchor=\"middle\" fill=\"#888888\">no samples</text>\n";
  } else {
    std::string vPoints, aPoints;
    for (const Sample& s : samples) {
      // The points attribute takes space-separated "x,y" pairs.
      vPoints += Num(x(s.seconds)) + "," + Num(yv(s.volts)) + " ";
      aPoints += Num(x(s.seconds)) + "," + Num(ya(s.amperes)) + " ";
    }
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(kVoltColour) + "\" stroke-width=\"2\" points=\"" +
           vPoints + "\"/>\n";
    // Current is dashed so the two series can be told apart without colour.
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(kAmpColour) +
           "\" stroke-width=\"2\" stroke-dasharray=\"6 3\" points=\"" + aPoints + "\"/>\n";
  }

  // Legend, above the plot on the right, clear of the series.
  const double lx = kLeft + plotW - 250, ly = kTop - 14;
  // With these constants the legend starts at x = 570 and y = 46, inside the top margin above the
  // frame.
  svg += "<line x1=\"" + Num(lx) + "\" y1=\"" + Num(ly - 4) + "\" x2=\"" + Num(lx + 24) + "\" y2=\"" + Num(ly - 4) +
         "\" stroke=\"" + kVoltColour + "\" stroke-width=\"2\"/>\n";
  svg += "<text x=\"" + Num(lx + 30) + "\" y=\"" + Num(ly) + "\">Voltage (V)</text>\n";
  svg += "<line x1=\"" + Num(lx + 130) + "\" y1=\"" + Num(ly - 4) + "\" x2=\"" + Num(lx + 154) + "\" y2=\"" +
         Num(ly - 4) + "\" stroke=\"" + kAmpColour + "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
  svg += "<text x=\"" + Num(lx + 160) + "\" y=\"" + Num(ly) + "\">Current (A)</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace halvx::cli
