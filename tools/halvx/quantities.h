// The physical quantities the tool prints, each with its unit and the resolution it is shown
// with: one table, used by every command, the CSV and the chart.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace halvx::cli {

enum class Quantity {
  kNone,          // a plain number
  kVoltage,       // V
  kCurrent,       // A
  kPower,         // W
  kSeconds,       // s, a measured time
  kWholeSeconds,  // s, a delay set in whole seconds (the watchdog)
  kMilliseconds,  // ms, a time-out
  kCharge,        // Ah
  kEnergy,        // Wh
};

struct QuantityInfo {
  std::string_view unit;  // "" for kNone
  int decimals;           // digits after the point: the resolution shown
};

const QuantityInfo& InfoOf(Quantity quantity);

// value rounded to the quantity's resolution (kNone: unchanged); a zero that rounding leaves
// negative is 0.
double Rounded(double value, Quantity quantity);
// "12.000" with the quantity's decimals; "12.000 V" with its unit.
std::string NumberText(double value, Quantity quantity);
std::string WithUnit(double value, Quantity quantity);

// A time as "2026-01-31T12:34:56.789Z" (UTC, milliseconds).
std::string UtcTimestamp(std::chrono::system_clock::time_point when);

}  // namespace halvx::cli
