// The quantity table and the rounding to the resolution it names; UTC time stamps.
#include "quantities.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "output.h"

namespace halvx::cli {
namespace {

// Neither the driver nor the emulator models a resolution or a programming precision, so each
// quantity has one of its own, fine enough for every model: 1 mV, 0.1 mA, 1 mW, 1 ms, 1 uAh and
// 1 uWh.
constexpr QuantityInfo kQuantities[] = {
    {"", -1}, {"V", 3}, {"A", 4}, {"W", 3}, {"s", 3}, {"s", 0}, {"ms", 0}, {"Ah", 6}, {"Wh", 6},
};

}  // namespace

const QuantityInfo& InfoOf(Quantity quantity) { return kQuantities[static_cast<int>(quantity)]; }

double Rounded(double value, Quantity quantity) {
  const int decimals = InfoOf(quantity).decimals;
  if (decimals < 0 || !std::isfinite(value)) return value;
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  return rounded == 0 ? 0.0 : rounded;
}

std::string NumberText(double value, Quantity quantity) {
  const int decimals = InfoOf(quantity).decimals;
  // Beyond 1e15 no instrument resolves decimals; the general form keeps the text short.
  if (decimals < 0 || !std::isfinite(value) || std::fabs(value) >= 1e15) return FormatReal(value);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, Rounded(value, quantity));
  return text;
}

std::string WithUnit(double value, Quantity quantity) {
  const std::string_view unit = InfoOf(quantity).unit;
  return unit.empty() ? NumberText(value, quantity) : NumberText(value, quantity) + " " + std::string(unit);
}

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

}  // namespace halvx::cli
