// What the command handlers read and write: typed access to the parameters of one program
// message unit, each wrong parameter refused with the SCPI error it deserves, and the text forms
// of replies.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/scpi_parser.h"

namespace halvx::sim {

enum class Unit { kNone, kVolt, kAmp, kSecond, kOhm };

// The values a real parameter may take, and what MINimum, MAXimum and DEFault stand for.
struct Range {
  double min;
  double max;
  double def;
};

class Args {
 public:
  explicit Args(const ScpiUnit& unit) : unit_(unit) {}

  std::size_t Count() const { return unit_.params.size(); }
  // Between min and max parameters, else -109 (missing) or -108 (not allowed).
  void Expect(std::size_t min, std::size_t max) const;
  const ScpiParam& At(std::size_t i) const;

  // A real number with MIN, MAX and DEF, range-checked (-222), in `unit` with its multipliers.
  double Real(std::size_t i, const Range& range, Unit unit) const;
  // An integer (a decimal value is rounded), range-checked (-222); MIN and MAX accepted.
  long Integer(std::size_t i, long min, long max) const;
  // ON, OFF, or a number (non-zero after rounding is ON).
  bool Bool(std::size_t i) const;
  // The index of the mnemonic ("FORCe") that the parameter names; -224 when none.
  std::size_t Choice(std::size_t i, std::span<const std::string_view> choices) const;
  // The optional MIN/MAX/DEF of a query ("VOLT? MAX"); nullopt when absent.
  std::optional<double> LimitQuery(const Range& range) const;
  // True when parameter i is the character data `mnemonic` ("OFF").
  bool IsMnemonic(std::size_t i, std::string_view mnemonic) const;

 private:
  const ScpiUnit& unit_;
};

// Set points, levels and measurements as the shortest decimal of up to 10 significant digits
// ("12.5", "0.001", "1E-05").
std::string FormatReal(double value);
// Booleans as NR1: "1" or "0".
inline std::string FormatBool(bool value) { return value ? "1" : "0"; }

}  // namespace halvx::sim
