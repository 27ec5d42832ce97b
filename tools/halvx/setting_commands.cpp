// `halvx identity`, `get`, `set` and `measure`: the settings by short name, the identity and
// the measurements.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "settings.h"
#include "sim/model_table.h"

namespace halvx::cli {
namespace {

// Lowercases byte by byte through unsigned char, because passing a negative char to std::tolower
// is undefined; bytes above 127 pass through unchanged.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Used both for the VALUES column of the listing and for the "expected ..." part of a bad-value
// message. Enumerations join their words with "|", so kPonStates gives "safe|auto|force".
std::string AllowedValues(const Setting& s) {
  switch (s.kind) {
    case Kind::Real: return "a number";
    case Kind::Integer: return "a whole number";
    case Kind::Boolean: return "on|off";
    case Kind::Text: return "text";
    case Kind::Enum: {
      std::string words;
      for (const Choice& c : s.choices) words += (words.empty() ? "" : "|") + std::string(c.word);
      return words;
    }
  }
  return "";
}

// Accepts only a whole string that strtod consumes to its end. "12V" fails because end stops at
// 'V', and "1e999" fails on ERANGE. "inf" and "nan" parse, but isfinite refuses them, so a real
// reaching CheckRatings is always a finite number.
bool ParseReal(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod only sets errno on failure, so a stale value from an earlier call would otherwise read
  // as an error.
  errno = 0;
  *out = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(*out);
}

bool ParseInteger(const std::string& text, ViInt32* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 lets register masks be written as "0x1F" (31), and a leading 0 means octal, so "010" is
  // 8. Parsing into long long lets "2147483648" be read and then refused by the INT32 bounds
  // instead of wrapping.
  const long long n = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
  *out = static_cast<ViInt32>(n);
  return true;
}

bool ParseBoolean(const std::string& text, ViBoolean* out) {
  const std::string t = Lower(text);
  // The comma expression stores the value and then returns true. Because the match runs on the
  // lowercased text, "ON" and "Yes" are accepted too.
  if (t == "on" || t == "true" || t == "1" || t == "yes") return *out = VI_TRUE, true;
  if (t == "off" || t == "false" || t == "0" || t == "no") return *out = VI_FALSE, true;
  return false;
}

// Compares the lowercased text against the table words, which are all lowercase, so "CV" matches
// "cv". On no match, out is left untouched and false is returned.
bool ParseChoice(const Setting& s, const std::string& text, ViInt32* out) {
  const std::string t = Lower(text);
  for (const Choice& c : s.choices)
    if (c.word == t) return *out = c.value, true;
  return false;
}

// Reads one setting as a value for printing.
bool ReadSetting(Context& context, const Setting& s, Value* out) {
  // Each kind is read through the getter of its own type, and the first failing read returns false
  // after Check has handled the status.
  const ViSession vi = context.vi();
  const std::string what = "reading " + std::string(s.name);
  switch (s.kind) {
    case Kind::Real: {
      ViReal64 v = 0;
      if (!context.Check(halvx_GetAttributeViReal64(vi, "", s.attribute, &v), what)) return false;
      *out = v;
      return true;
    }
    case Kind::Integer: {
      ViInt32 v = 0;
      if (!context.Check(halvx_GetAttributeViInt32(vi, "", s.attribute, &v), what)) return false;
      *out = static_cast<std::int64_t>(v);
      return true;
    }
    case Kind::Boolean: {
      ViBoolean v = VI_FALSE;
      if (!context.Check(halvx_GetAttributeViBoolean(vi, "", s.attribute, &v), what)) return false;
      *out = v != VI_FALSE;
      return true;
    }
    case Kind::Enum: {
      ViInt32 v = 0;
      // The raw number is stored first and replaced by a word only when a choice has that value. A
      // value the table does not list still prints, as a number; the loop does not break, so a
      // later duplicate value would win.
      if (!context.Check(halvx_GetAttributeViInt32(vi, "", s.attribute, &v), what)) return false;
      *out = static_cast<std::int64_t>(v);
      for (const Choice& c : s.choices)
        if (c.value == v) *out = std::string(c.word);
      return true;
    }
    case Kind::Text: {
      // A size-0 call with a null buffer returns the length needed including the terminating NUL,
      // or a negative error status, which is handed to Check. For a five-character model the
      // result is 6: the buffer gets 6 bytes and is resized to 5.
      const ViStatus needed = halvx_GetAttributeViString(vi, "", s.attribute, 0, nullptr);
      if (needed < 0) return context.Check(needed, what);
      // std::max keeps the buffer at least one byte long for the second call.
      std::string text(static_cast<std::size_t>(std::max(needed, 1)), '\0');
      if (!context.Check(
              halvx_GetAttributeViString(vi, "", s.attribute, static_cast<ViInt32>(text.size()), text.data()), what))
        return false;
      // The whole text, NULs included: the terminal and JSON output show them escaped.
      text.resize(static_cast<std::size_t>(needed) - 1);
      *out = text;
      return true;
    }
  }
  return false;
}

// A value as text: numbers at their quantity's resolution and with its unit.
std::string ValueText(const Setting& s, const Value& v) {
  // Reals go through WithUnit. Integers, and enum values with no word, get the unit after a space,
  // or stand bare when the quantity has no unit. Booleans print "on"/"off", words that
  // ParseBoolean accepts back.
  const std::string_view unit = InfoOf(s.quantity).unit;
  if (const auto* d = std::get_if<double>(&v.v)) return WithUnit(*d, s.quantity);
  if (const auto* n = std::get_if<std::int64_t>(&v.v))
    return std::to_string(*n) + (unit.empty() ? "" : " " + std::string(unit));
  if (const auto* b = std::get_if<bool>(&v.v)) return *b ? "on" : "off";
  if (const auto* str = std::get_if<std::string>(&v.v)) return *str;
  return {};
}

// Prints name/value pairs: with units in text mode, plain values in JSON; reals rounded to
// their quantity's resolution in both.
void PrintSettings(Context& context, const std::vector<std::pair<const Setting*, Value>>& values) {
  // JSON gets the number rounded to its quantity's resolution. Text mode formats the unrounded
  // value through ValueText, which does its own formatting. Keys follow the order of values.
  Record result;
  for (const auto& [s, v] : values) {
    Value shown = v;
    if (const auto* d = std::get_if<double>(&v.v)) shown = Rounded(*d, s->quantity);
    result.Add(std::string(s->name), context.globals().json ? shown : Value(ValueText(*s, v)));
  }
  context.Print(result);
}

// The bound a rating sets, from the model's row.
double UpperBound(const sim::ModelRating& model, Rating rating) {
  // kNone returns 0, but CheckRatings skips unrated settings before calling this.
  switch (rating) {
    case Rating::kVoltage: return model.ratedVoltage;
    case Rating::kCurrent: return model.ratedCurrent;
    case Rating::kOvp: return model.ovpMax;
    case Rating::kOcp: return model.ocpMax;
    case Rating::kNone: break;
  }
  return 0;
}

// One parsed NAME VALUE pair; only the field matching the setting's kind is filled, and
// enumerations use integer. s points into the static table, so it stays valid for the whole run.
struct Change {
  const Setting* s;
  double real = 0;
  ViInt32 integer = 0;
  ViBoolean boolean = VI_FALSE;
};

std::string_view RatingName(Rating rating) {
  switch (rating) {
    case Rating::kVoltage: return "rated voltage";
    case Rating::kCurrent: return "rated current";
    case Rating::kOvp: return "highest over-voltage protection level";
    case Rating::kOcp: return "highest over-current protection level";
    case Rating::kNone: break;
  }
  return "";
}

// Every rated value against the connected model's ratings before anything is sent: the driver
// checks no ranges (by design), and an instrument that refused one value of several would be left
// with the others applied. 0, or the exit code with the failure printed.
int CheckRatings(Context& context, const std::vector<Change>& changes) {
  // A set with no rated setting returns at once, so it needs no model lookup.
  if (std::none_of(changes.begin(), changes.end(), [](const Change& c) { return c.s->rating != Rating::kNone; }))
    return kExitOk;
  Value model;
  // The model is a Text setting, so ReadSetting stores a string and std::get cannot throw here.
  if (!ReadSetting(context, *FindSetting("model"), &model)) return kExitDriver;
  const std::string name = std::get<std::string>(model.v);
  const sim::ModelRating* row = sim::FindModel(name);
  // An unknown model refuses the whole set with kExitFailure. Out-of-range values instead end with
  // kExitUsage.
  if (!row) {
    context.Fail("out of range", "set: the ratings of the model '" + TerminalText(name) +
                                     "' are not known to halvx, so the values cannot be checked; nothing was sent");
    return kExitFailure;
  }
  std::string problems;
  // Every out-of-range value is gathered into one message rather than stopping at the first. Every
  // rated table entry is Kind::Real, so c.real holds the value.
  for (const Change& c : changes) {
    if (c.s->rating == Rating::kNone) continue;
    const double high = UpperBound(*row, c.s->rating);
    // The range is inclusive and starts at 0: 36 passes a 36 V rating, while -1 and 36.0004 fail.
    if (c.real >= 0 && c.real <= high) continue;
    // The value as given, not rounded: 36.0004 V must not read as 36.000 V.
    const std::string unit(InfoOf(c.s->quantity).unit);
    problems += std::string(problems.empty() ? "" : "; ") + std::string(c.s->name) + " " + FormatReal(c.real) + " " +
                unit + " is outside 0 to " + FormatReal(high) + " " + unit + " (the " + std::string(row->name) + "'s " +
                std::string(RatingName(c.s->rating)) + ")";
  }
  if (problems.empty()) return kExitOk;
  context.Fail("out of range", "set: " + problems + "; nothing was sent");
  return kExitUsage;
}

}  // namespace

// The JSON path prints the rows. Text mode walks the table again to print fixed-width columns,
// where 28 fits the longest name.
int ListSettings(Context& context) {
  std::vector<Value> rows;
  for (const Setting& s : Settings())
    rows.push_back(Record()
                       .Add("name", std::string(s.name))
                       .Add("type", std::string(KindName(s.kind)))
                       .Add("unit", std::string(InfoOf(s.quantity).unit))
                       .Add("access", s.writable ? "rw" : "r")
                       .Add("values", AllowedValues(s))
                       .Add("help", std::string(s.help)));
  if (context.globals().json) {
    context.Print(Record().Add("settings", rows));
  } else {
    std::printf("%-28s %-8s %-5s %-4s %s\n", "NAME", "TYPE", "UNIT", "R/W", "VALUES / MEANING");
    for (const Setting& s : Settings())
      std::printf("%-28s %-8s %-5s %-4s %s (%s)\n", std::string(s.name).c_str(), std::string(KindName(s.kind)).c_str(),
                  std::string(InfoOf(s.quantity).unit).c_str(), s.writable ? "rw" : "r", AllowedValues(s).c_str(),
                  std::string(s.help).c_str());
  }
  return kExitOk;
}

// Names are resolved before the session opens, so a typo costs no connection. --all takes every
// entry in table order.
int RunGet(Context& context, const std::vector<std::string>& names, bool all) {
  std::vector<const Setting*> wanted;
  if (all) {
    for (const Setting& s : Settings()) wanted.push_back(&s);
  } else {
    for (const std::string& name : names) {
      const Setting* s = FindSetting(name);
      if (!s) {
        context.Fail("usage error", "unknown setting '" + name + "' (halvx get --list shows them)");
        return kExitUsage;
      }
      wanted.push_back(s);
    }
  }
  if (wanted.empty()) {
    context.Fail("usage error", "get: name a setting, or use --all or --list");
    return kExitUsage;
  }
  if (const int rc = context.Open()) return rc;
  std::vector<std::pair<const Setting*, Value>> values;
  for (const Setting* s : wanted) {
    Value v;
    // The first failing read ends the command with nothing printed.
    if (!ReadSetting(context, *s, &v)) return kExitDriver;
    values.emplace_back(s, v);
  }
  PrintSettings(context, values);
  return kExitOk;
}

int RunSet(Context& context, const std::vector<std::string>& pairs) {
  // An odd count, such as "voltage 5 current", has a name without a value and is refused.
  if (pairs.empty() || pairs.size() % 2 != 0) {
    context.Fail("usage error", "set: give NAME VALUE pairs (halvx set --list shows the names)");
    return kExitUsage;
  }
  std::vector<Change> changes;
  // Every pair is checked before anything is sent.
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const Setting* s = FindSetting(pairs[i]);
    if (!s) {
      context.Fail("usage error", "unknown setting '" + pairs[i] + "' (halvx set --list shows them)");
      return kExitUsage;
    }
    if (!s->writable) {
      context.Fail("usage error", "'" + std::string(s->name) + "' is read-only");
      return kExitUsage;
    }
    Change c{s};
    const std::string& text = pairs[i + 1];
    bool ok = false;
    switch (s->kind) {
      case Kind::Real: ok = ParseReal(text, &c.real); break;
      case Kind::Integer: ok = ParseInteger(text, &c.integer); break;
      case Kind::Boolean: ok = ParseBoolean(text, &c.boolean); break;
      case Kind::Enum: ok = ParseChoice(*s, text, &c.integer); break;
      // Every Text entry in the table is read-only, so the writable check above already refuses
      // them.
      case Kind::Text: ok = false; break;
    }
    if (!ok) {
      context.Fail("usage error",
                   "bad value '" + text + "' for " + std::string(s->name) + ": expected " + AllowedValues(*s));
      return kExitUsage;
    }
    changes.push_back(c);
  }
  // The session opens only after all pairs parse. CheckRatings must come after Open because it
  // reads the connected model.
  if (const int rc = context.Open()) return rc;
  if (const int rc = CheckRatings(context, changes)) return rc;
  std::vector<std::pair<const Setting*, Value>> values;
  for (const Change& c : changes) {
    const std::string what = "setting " + std::string(c.s->name);
    ViStatus status = 0;
    switch (c.s->kind) {
      case Kind::Real: status = halvx_SetAttributeViReal64(context.vi(), "", c.s->attribute, c.real); break;
      case Kind::Boolean: status = halvx_SetAttributeViBoolean(context.vi(), "", c.s->attribute, c.boolean); break;
      // Covers Integer and Enum, both of which keep their value in c.integer.
      default: status = halvx_SetAttributeViInt32(context.vi(), "", c.s->attribute, c.integer); break;
    }
    // Pairs are applied in command-line order. A refusal stops the loop after the pairs before it
    // were already applied, and nothing is printed.
    if (!context.Check(status, what)) return kExitDriver;
    // The value read back shows what the driver made of it (coercions included).
    Value v;
    if (!ReadSetting(context, *c.s, &v)) return kExitDriver;
    values.emplace_back(c.s, v);
  }
  PrintSettings(context, values);
  return kExitOk;
}

int RunIdentity(Context& context) {
  if (const int rc = context.Open()) return rc;
  Record result;
  // The JSON key differs from the setting name only for logical_name. Each name must stay in
  // kSettings, since FindSetting's result is dereferenced unchecked.
  const std::pair<const char*, const char*> rows[] = {{"manufacturer", "manufacturer"}, {"model", "model"},
                                                      {"firmware", "firmware"},         {"resource", "resource"},
                                                      {"logical_name", "logical-name"}, {"simulate", "simulate"}};
  for (const auto& [label, name] : rows) {
    Value v;
    if (!ReadSetting(context, *FindSetting(name), &v)) return kExitDriver;
    result.Add(label, v);
  }
  char driverRev[256] = "", instrRev[256] = "";
  // Both revisions are fetched, but only the driver's is added to the result.
  if (!context.Check(halvx_revision_query(context.vi(), driverRev, instrRev), "revision query")) return kExitDriver;
  result.Add("driver_revision", driverRev);
  context.Print(result);
  return kExitOk;
}

int RunMeasure(Context& context, const std::string& what) {
  if (const int rc = context.Open()) return rc;
  Record result;
  // One measurement of both serves each choice; it is also what a simulated session answers.
  ViReal64 volts = 0, amperes = 0;
  // The driver fills amperes before volts, the reverse of the local declaration order.
  if (!context.Check(halvx_MeasureAll(context.vi(), "", &amperes, &volts), "measuring")) return kExitDriver;
  const bool json = context.globals().json;
  // "current" prints only current, "voltage" prints only voltage, and any other word prints both.
  if (what != "current")
    result.Add("voltage",
               json ? Value(Rounded(volts, Quantity::kVoltage)) : Value(WithUnit(volts, Quantity::kVoltage)));
  if (what != "voltage")
    result.Add("current",
               json ? Value(Rounded(amperes, Quantity::kCurrent)) : Value(WithUnit(amperes, Quantity::kCurrent)));
  context.Print(result);
  return kExitOk;
}

}  // namespace halvx::cli
