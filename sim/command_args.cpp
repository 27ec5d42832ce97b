// Parameter decoding (unit suffixes, MIN/MAX/DEF, booleans, choices) and reply number forms.
#include "sim/command_args.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/command_tree.h"
#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

using enum ScpiError;

// Values this close to a range's end are taken as the end: "36.0000000001" for 36 V.
constexpr double kEpsilon = 1e-9;

// The symbol a suffix must equal or end with; SuffixMultiplier reaches this only after refusing
// Unit::kNone, so the kNone case is never compared.
std::string_view UnitSymbol(Unit unit) {
  switch (unit) {
    case Unit::kVolt: return "V";
    case Unit::kAmp: return "A";
    case Unit::kSecond: return "S";
    case Unit::kOhm: return "OHM";
    case Unit::kNone: break;
  }
  return "";
}

// The multiplier of a unit suffix: "MV" for volts is 1e-3; -138 where no suffix is allowed,
// -131 for a suffix of another unit.
double SuffixMultiplier(const std::string& suffix, Unit unit) {
  // No suffix means the base unit, even for Unit::kNone, so a bare number passes here for any
  // unit.
  if (suffix.empty()) return 1.0;
  if (unit == Unit::kNone) Fail(kSuffixNotAllowed);
  std::string_view symbol = UnitSymbol(unit);
  std::string_view s = suffix;
  if (s == symbol) return 1.0;
  // A one-letter prefix before the symbol: for volts "MV" has size 2 = 1 + 1 and tail "V", so 'M'
  // gives 1e-3; for amps "KA" gives 1e3. Ohms go through this check too, with tail "OHM".
  if (s.size() == symbol.size() + 1 && s.substr(1) == symbol) {
    switch (s[0]) {
      case 'K': return 1e3;
      case 'M': return 1e-3;
      case 'U': return 1e-6;
      case 'N': return 1e-9;
      default: break;
    }
  }
  if (unit == Unit::kOhm && (s == "KOHM" || s == "MOHM")) return s == "KOHM" ? 1e3 : 1e6;
  // Any other text falls through to kInvalidSuffix, including a suffix valid for another unit,
  // such as "A" where volts are read.
  Fail(kInvalidSuffix);
}

}  // namespace

// Checks only the count; the kind of each parameter is left to the typed readers below.
void Args::Expect(std::size_t min, std::size_t max) const {
  if (Count() < min) Fail(kMissingParameter);
  if (Count() > max) Fail(kParameterNotAllowed);
}

// An index past the end is reported as a missing parameter, so a reader of a trailing parameter
// gets an SCPI error rather than an out-of-bounds read.
const ScpiParam& Args::At(std::size_t i) const {
  if (i >= Count()) Fail(kMissingParameter);
  return unit_.params[i];
}

// Character data yields an end or the default of the range without further checks. Numeric data is
// scaled by its suffix, checked against the range widened by kEpsilon, then clamped: against max
// 36, "36.0000000001" returns exactly 36, while "36.1" is refused.
double Args::Real(std::size_t i, const Range& range, Unit unit) const {
  const ScpiParam& p = At(i);
  if (p.kind == ScpiParam::Kind::kCharacter) {
    if (MnemonicMatches(p.text, "MINimum")) return range.min;
    if (MnemonicMatches(p.text, "MAXimum")) return range.max;
    if (MnemonicMatches(p.text, "DEFault")) return range.def;
    Fail(kInvalidCharacterData);
  }
  if (p.kind != ScpiParam::Kind::kNumeric) Fail(kDataTypeError);
  double value = p.number * SuffixMultiplier(p.suffix, unit);
  // Comes before the range test because a NaN fails both comparisons there and would otherwise
  // pass.
  if (!std::isfinite(value)) Fail(kDataOutOfRange);
  if (value < range.min - kEpsilon || value > range.max + kEpsilon) Fail(kDataOutOfRange);
  return std::clamp(value, range.min, range.max);
}

// std::nearbyint rounds in the current rounding mode, which is ties-to-even by default: 2.5 gives
// 2 and 2.6 gives 3. The rounded value is what gets range-checked.
long Args::Integer(std::size_t i, long min, long max) const {
  const ScpiParam& p = At(i);
  if (p.kind == ScpiParam::Kind::kCharacter) {
    if (MnemonicMatches(p.text, "MINimum")) return min;
    if (MnemonicMatches(p.text, "MAXimum")) return max;
    Fail(kInvalidCharacterData);
  }
  if (p.kind != ScpiParam::Kind::kNumeric) Fail(kDataTypeError);
  if (!p.suffix.empty()) Fail(kSuffixNotAllowed);
  double rounded = std::nearbyint(p.number);
  // Written as a negated conjunction so that a NaN, which fails both comparisons, is refused as
  // well.
  if (!(rounded >= static_cast<double>(min) && rounded <= static_cast<double>(max))) {
    Fail(kDataOutOfRange);
  }
  return static_cast<long>(rounded);
}

// ON and OFF are compared exactly, not through MnemonicMatches. A number is rounded first: 0.4 is
// OFF and 0.6 is ON.
bool Args::Bool(std::size_t i) const {
  const ScpiParam& p = At(i);
  if (p.kind == ScpiParam::Kind::kCharacter) {
    if (p.text == "ON") return true;
    if (p.text == "OFF") return false;
    Fail(kIllegalParameterValue);
  }
  if (p.kind != ScpiParam::Kind::kNumeric) Fail(kDataTypeError);
  if (!p.suffix.empty()) Fail(kSuffixNotAllowed);
  return std::nearbyint(p.number) != 0.0;
}

// Returns the position of the first mnemonic that matches in either form. Callers such as
// ChoiceSetting cast that position straight to an enumeration value.
std::size_t Args::Choice(std::size_t i, std::span<const std::string_view> choices) const {
  const ScpiParam& p = At(i);
  // Numeric data gets its own error before the general type check.
  if (p.kind == ScpiParam::Kind::kNumeric) Fail(kNumericDataNotAllowed);
  if (p.kind != ScpiParam::Kind::kCharacter) Fail(kDataTypeError);
  for (std::size_t k = 0; k < choices.size(); ++k) {
    if (MnemonicMatches(p.text, choices[k])) return k;
  }
  Fail(kIllegalParameterValue);
}

// With no parameter the caller answers the stored value. A single parameter must be MIN, MAX or
// DEF; a number is a data type error.
std::optional<double> Args::LimitQuery(const Range& range) const {
  Expect(0, 1);
  if (Count() == 0) return std::nullopt;
  const ScpiParam& p = At(0);
  if (p.kind != ScpiParam::Kind::kCharacter) Fail(kDataTypeError);
  if (MnemonicMatches(p.text, "MINimum")) return range.min;
  if (MnemonicMatches(p.text, "MAXimum")) return range.max;
  if (MnemonicMatches(p.text, "DEFault")) return range.def;
  Fail(kIllegalParameterValue);
}

// Never fails on the kind of parameter: numeric data simply answers false. This lets a caller test
// for a mnemonic before reading a number. An index past the end still fails through At.
bool Args::IsMnemonic(std::size_t i, std::string_view mnemonic) const {
  const ScpiParam& p = At(i);
  return p.kind == ScpiParam::Kind::kCharacter && MnemonicMatches(p.text, mnemonic);
}

// Magnitudes under 1e-15 print as "0". %.10G keeps 10 significant digits, drops trailing zeros,
// and switches to exponent form below 1e-4 or from 1e10 upward: 1e-5 prints "1E-05", 12.5 prints
// "12.5" and 1e10 prints "1E+10".
std::string FormatReal(double value) {
  if (value == 0.0 || std::fabs(value) < 1e-15) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10G", value);
  return buf;
}

}  // namespace halvx::sim
