// A small SVG writer for the monitor: voltage and current over time on one chart, each with its
// own axis (volts on the left, amperes on the right), a grid, units and a legend.
#pragma once

#include <string>
#include <vector>

namespace halvx::cli {

struct Sample {
  double seconds = 0;  // since the first sample
  double volts = 0;
  double amperes = 0;
};

// The whole SVG document; an empty series still gives a chart with axes and a note.
std::string RenderChart(const std::vector<Sample>& samples, const std::string& title);

// Ticks for an axis over [lo, hi]: round steps (1, 2 or 5 times a power of ten), about `count`
// of them; lo and hi are widened to the outer ticks.
std::vector<double> NiceTicks(double* lo, double* hi, int count);

}  // namespace halvx::cli
