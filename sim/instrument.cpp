// Command table and behaviour of the emulated HLX supply.
#include "sim/instrument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "sim/command_tree.h"
#include "sim/scpi_errors.h"
#include "sim/scpi_parser.h"

namespace halvx::sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// SCPI's representation of infinity in replies ("SIM:LOAD?" of an open circuit).
constexpr double kScpiInfinity = 9.9e37;
constexpr double kEpsilon = 1e-9;
constexpr std::array<double, 9> kWatchdogValues = {0, 1, 3, 10, 30, 100, 300, 1000, 3000};

[[noreturn]] void Fail(int code) { throw ScpiException(code); }

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// "IMMediate" against "IMM" or "IMMEDIATE".
bool MnemonicMatches(std::string_view upperText, std::string_view pattern) {
  std::string shortForm;
  std::string longForm;
  for (char c : pattern) {
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (c == upper) shortForm.push_back(c);
    longForm.push_back(upper);
  }
  return upperText == shortForm || upperText == longForm;
}

std::string ShortForm(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (!(c >= 'a' && c <= 'z')) out.push_back(c);
  }
  return out;
}

enum class Unit { kNone, kVolt, kAmp, kSecond, kOhm };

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

// The multiplier of a unit suffix: "MV" for volts is 1e-3; throws -131 or -138.
double SuffixMultiplier(const std::string& suffix, Unit unit) {
  if (suffix.empty()) return 1.0;
  if (unit == Unit::kNone) Fail(kSuffixNotAllowed);
  std::string_view symbol = UnitSymbol(unit);
  std::string_view s = suffix;
  if (s == symbol) return 1.0;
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
  Fail(kInvalidSuffix);
}

struct Range {
  double min;
  double max;
  double def;
};

}  // namespace

std::string FormatReal(double value) {
  if (value == 0.0 || std::fabs(value) < 1e-15) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10G", value);
  return buf;
}

// Typed access to the parameters of one unit; each accessor throws the SCPI error that a wrong
// parameter deserves.
class Instrument::Args {
 public:
  explicit Args(const ScpiUnit& unit) : unit_(unit) {}

  std::size_t Count() const { return unit_.params.size(); }

  void Expect(std::size_t min, std::size_t max) const {
    if (Count() < min) Fail(kMissingParameter);
    if (Count() > max) Fail(kParameterNotAllowed);
  }

  const ScpiParam& At(std::size_t i) const {
    if (i >= Count()) Fail(kMissingParameter);
    return unit_.params[i];
  }

  // A real number with MIN, MAX and DEF, range-checked (-222).
  double Real(std::size_t i, const Range& range, Unit unit) const {
    const ScpiParam& p = At(i);
    double value = 0.0;
    if (p.kind == ScpiParam::Kind::kCharacter) {
      if (MnemonicMatches(p.text, "MINimum")) return range.min;
      if (MnemonicMatches(p.text, "MAXimum")) return range.max;
      if (MnemonicMatches(p.text, "DEFault")) return range.def;
      Fail(kInvalidCharacterData);
    }
    if (p.kind != ScpiParam::Kind::kNumeric) Fail(kDataTypeError);
    value = p.number * SuffixMultiplier(p.suffix, unit);
    if (!std::isfinite(value)) Fail(kDataOutOfRange);
    if (value < range.min - kEpsilon || value > range.max + kEpsilon) Fail(kDataOutOfRange);
    return std::clamp(value, range.min, range.max);
  }

  // An integer (a decimal value is rounded), range-checked (-222); MIN and MAX accepted.
  long Integer(std::size_t i, long min, long max) const {
    const ScpiParam& p = At(i);
    if (p.kind == ScpiParam::Kind::kCharacter) {
      if (MnemonicMatches(p.text, "MINimum")) return min;
      if (MnemonicMatches(p.text, "MAXimum")) return max;
      Fail(kInvalidCharacterData);
    }
    if (p.kind != ScpiParam::Kind::kNumeric) Fail(kDataTypeError);
    if (!p.suffix.empty()) Fail(kSuffixNotAllowed);
    double rounded = std::nearbyint(p.number);
    if (!(rounded >= static_cast<double>(min) && rounded <= static_cast<double>(max))) {
      Fail(kDataOutOfRange);
    }
    return static_cast<long>(rounded);
  }

  // ON, OFF, or a number (non-zero after rounding is ON).
  bool Bool(std::size_t i) const {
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

  // The index of the mnemonic ("FORCe") that the parameter names; -224 when none.
  template <std::size_t N>
  std::size_t Choice(std::size_t i, const std::array<std::string_view, N>& choices) const {
    const ScpiParam& p = At(i);
    if (p.kind == ScpiParam::Kind::kNumeric) Fail(kNumericDataNotAllowed);
    if (p.kind != ScpiParam::Kind::kCharacter) Fail(kDataTypeError);
    for (std::size_t k = 0; k < N; ++k) {
      if (MnemonicMatches(p.text, choices[k])) return k;
    }
    Fail(kIllegalParameterValue);
  }

  // The optional MIN/MAX/DEF of a query ("VOLT? MAX"); nullopt when absent.
  std::optional<double> LimitQuery(const Range& range) const {
    Expect(0, 1);
    if (Count() == 0) return std::nullopt;
    const ScpiParam& p = At(0);
    if (p.kind != ScpiParam::Kind::kCharacter) Fail(kDataTypeError);
    if (MnemonicMatches(p.text, "MINimum")) return range.min;
    if (MnemonicMatches(p.text, "MAXimum")) return range.max;
    if (MnemonicMatches(p.text, "DEFault")) return range.def;
    Fail(kIllegalParameterValue);
  }

 private:
  const ScpiUnit& unit_;
};

struct Instrument::Command {
  HeaderPattern pattern;
  std::function<void(Instrument&, const Args&)> set;          // null: no command form
  std::function<std::string(Instrument&, const Args&)> query;  // null: no query form
  bool control = false;                                        // SIMulation subsystem
};

namespace {

constexpr std::array<std::string_view, 2> kTriggerSources = {"IMMediate", "BUS"};
constexpr std::array<std::string_view, 3> kPonStates = {"SAFE", "AUTO", "FORCe"};
constexpr std::array<std::string_view, 4> kExternalSources = {"NONE", "VOLTage", "RESP", "RESN"};
constexpr std::array<std::string_view, 2> kPolarities = {"NEGative", "POSitive"};
constexpr std::array<std::string_view, 2> kLogics = {"LOW", "HIGH"};
constexpr std::array<std::string_view, 3> kOneControls = {"MASTer", "PARAllel", "SERIes"};
constexpr std::array<std::string_view, 2> kPriorities = {"CV", "CC"};

template <std::size_t N>
std::string Token(const std::array<std::string_view, N>& choices, std::size_t index) {
  return ShortForm(choices[index]);
}

std::string Bool01(bool b) { return b ? "1" : "0"; }

}  // namespace

const std::vector<Instrument::Command>& Instrument::Commands() {
  using I = Instrument;
  // Ranges depend on the model, so they are computed inside the handlers.
  auto voltRange = [](const I& in) { return Range{0.0, in.model_->ratedVoltage, 0.0}; };
  auto currRange = [](const I& in) {
    return Range{0.0, in.model_->ratedCurrent, in.model_->ratedCurrent};
  };
  auto ovpRange = [](const I& in) { return Range{0.0, in.model_->ovpMax, in.model_->ovpMax}; };
  auto ocpRange = [](const I& in) { return Range{0.0, in.model_->ocpMax, in.model_->ocpMax}; };

  // A settable real value with a "?" form that also answers MIN, MAX and DEF.
  auto realSetting = [](const char* pattern, auto range, double InstrumentState::*field,
                        Unit unit) {
    return Command{
        HeaderPattern(pattern),
        [range, field, unit](I& in, const Args& a) {
          a.Expect(1, 1);
          in.state_.*field = a.Real(0, range(in), unit);
        },
        [range, field](I& in, const Args& a) {
          std::optional<double> limit = a.LimitQuery(range(in));
          return FormatReal(limit ? *limit : in.state_.*field);
        }};
  };
  auto boolSetting = [](const char* pattern, bool InstrumentState::*field) {
    return Command{HeaderPattern(pattern),
                   [field](I& in, const Args& a) {
                     a.Expect(1, 1);
                     in.state_.*field = a.Bool(0);
                   },
                   [field](I& in, const Args& a) {
                     a.Expect(0, 0);
                     return Bool01(in.state_.*field);
                   }};
  };
  auto choiceSetting = [](const char* pattern, auto field, const auto& choices) {
    using Enum = std::remove_reference_t<decltype(std::declval<InstrumentState&>().*field)>;
    return Command{HeaderPattern(pattern),
                   [field, &choices](I& in, const Args& a) {
                     a.Expect(1, 1);
                     in.state_.*field = static_cast<Enum>(a.Choice(0, choices));
                   },
                   [field, &choices](I& in, const Args& a) {
                     a.Expect(0, 0);
                     return Token(choices, static_cast<std::size_t>(in.state_.*field));
                   }};
  };
  auto action = [](const char* pattern, std::function<void(I&)> f) {
    return Command{HeaderPattern(pattern),
                   [f](I& in, const Args& a) {
                     a.Expect(0, 0);
                     f(in);
                   },
                   nullptr};
  };
  auto queryOnly = [](const char* pattern, std::function<std::string(I&)> f) {
    return Command{HeaderPattern(pattern), nullptr, [f](I& in, const Args& a) {
                     a.Expect(0, 0);
                     return f(in);
                   }};
  };
  auto clearProtection = [](I& in) {
    in.state_.ovpTripped = false;
    in.state_.ocpTripped = false;
    in.state_.watchdogTripped = false;
  };
  auto registerCommands = [](std::vector<Command>& out, const char* base,
                             ScpiRegister StatusSystem::*reg) {
    std::string b = base;
    out.push_back(Command{HeaderPattern(b + "[:EVENt]"), nullptr, [reg](I& in, const Args& a) {
                            a.Expect(0, 0);
                            return std::to_string((in.status_.*reg).ReadEvent());
                          }});
    out.push_back(Command{HeaderPattern(b + ":CONDition"), nullptr, [reg](I& in, const Args& a) {
                            a.Expect(0, 0);
                            return std::to_string((in.status_.*reg).condition);
                          }});
    auto maskSetting = [reg](std::uint16_t ScpiRegister::*field) {
      return std::make_pair(
          std::function<void(I&, const Args&)>([reg, field](I& in, const Args& a) {
            a.Expect(1, 1);
            (in.status_.*reg).*field = static_cast<std::uint16_t>(a.Integer(0, 0, 65535) & 0x7FFF);
          }),
          std::function<std::string(I&, const Args&)>([reg, field](I& in, const Args& a) {
            a.Expect(0, 0);
            return std::to_string((in.status_.*reg).*field);
          }));
    };
    for (auto [suffix, field] :
         {std::pair{":ENABle", &ScpiRegister::enable}, std::pair{":PTRansition", &ScpiRegister::ptr},
          std::pair{":NTRansition", &ScpiRegister::ntr}}) {
      auto [set, query] = maskSetting(field);
      out.push_back(Command{HeaderPattern(b + suffix), set, query});
    }
  };
  auto memoryNumber = [](const Args& a, std::size_t i) {
    return static_cast<std::size_t>(a.Integer(i, 1, 3) - 1);
  };
  auto faultCount = [](const Args& a) { return a.Count() > 1 ? a.Integer(1, 0, 1000000) : 0L; };
  auto bytesOrOff = [](const Args& a) -> long {
    const ScpiParam& p = a.At(0);
    if (p.kind == ScpiParam::Kind::kCharacter && p.text == "OFF") return 0;
    return a.Integer(0, 0, 4 * 1024 * 1024);
  };

  static const std::vector<Command> commands = [&] {
    std::vector<Command> c;
    // Output set points and protections.
    c.push_back(realSetting("[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", voltRange,
                            &InstrumentState::voltage, Unit::kVolt));
    c.push_back(realSetting("[SOURce#:]VOLTage[:LEVel]:TRIGgered[:AMPLitude]", voltRange,
                            &InstrumentState::triggeredVoltage, Unit::kVolt));
    c.push_back(realSetting("[SOURce#:]VOLTage:PROTection[:LEVel]", ovpRange,
                            &InstrumentState::ovp, Unit::kVolt));
    c.push_back(boolSetting("[SOURce#:]VOLTage:PROTection:STATe", &InstrumentState::ovpEnabled));
    c.push_back(queryOnly("[SOURce#:]VOLTage:PROTection:TRIPped",
                          [](I& in) { return Bool01(in.state_.ovpTripped); }));
    c.push_back(action("[SOURce#:]VOLTage:PROTection:CLEar", clearProtection));
    c.push_back(choiceSetting("[SOURce#:]VOLTage:EXTernal:SOURce", &InstrumentState::cvSource,
                              kExternalSources));
    c.push_back(realSetting("[SOURce#:]CURRent[:LEVel][:IMMediate][:AMPLitude]", currRange,
                            &InstrumentState::current, Unit::kAmp));
    c.push_back(realSetting("[SOURce#:]CURRent[:LEVel]:TRIGgered[:AMPLitude]", currRange,
                            &InstrumentState::triggeredCurrent, Unit::kAmp));
    c.push_back(realSetting("[SOURce#:]CURRent:PROTection[:LEVel]", ocpRange,
                            &InstrumentState::ocp, Unit::kAmp));
    c.push_back(boolSetting("[SOURce#:]CURRent:PROTection:STATe", &InstrumentState::ocpEnabled));
    c.push_back(queryOnly("[SOURce#:]CURRent:PROTection:TRIPped",
                          [](I& in) { return Bool01(in.state_.ocpTripped); }));
    c.push_back(action("[SOURce#:]CURRent:PROTection:CLEar", clearProtection));
    c.push_back(choiceSetting("[SOURce#:]CURRent:EXTernal:SOURce", &InstrumentState::ccSource,
                              kExternalSources));

    // Measurements.
    c.push_back(queryOnly("MEASure[:SCALar]:VOLTage[:DC]",
                          [](I& in) { return FormatReal(in.MeasureLocked().voltage); }));
    c.push_back(queryOnly("MEASure[:SCALar]:CURRent[:DC]",
                          [](I& in) { return FormatReal(in.MeasureLocked().current); }));
    c.push_back(queryOnly("MEASure[:SCALar]:POWer[:DC]", [](I& in) {
      Measurement m = in.MeasureLocked();
      return FormatReal(m.voltage * m.current);
    }));

    // Output.
    c.push_back(Command{HeaderPattern("OUTPut#[:STATe]"),
                        [](I& in, const Args& a) {
                          a.Expect(1, 1);
                          bool on = a.Bool(0);
                          const InstrumentState& s = in.state_;
                          if (on && (s.ovpTripped || s.ocpTripped || s.watchdogTripped)) {
                            Fail(kSettingsConflict);  // clear the protection first
                          }
                          in.state_.output = on;
                        },
                        [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          return Bool01(in.state_.output);
                        }});
    c.push_back(action("OUTPut#:PROTection:CLEar", clearProtection));
    c.push_back(queryOnly("OUTPut#:PROTection:TRIPped", [](I& in) {
      const InstrumentState& s = in.state_;
      return Bool01(s.ovpTripped || s.ocpTripped || s.watchdogTripped);
    }));
    c.push_back(Command{HeaderPattern("OUTPut#:PROTection:WDOG[:DELay]"),
                        [](I& in, const Args& a) {
                          a.Expect(1, 1);
                          const ScpiParam& p = a.At(0);
                          double value = 0.0;
                          if (p.kind == ScpiParam::Kind::kCharacter && p.text == "OFF") {
                            value = 0.0;
                          } else {
                            value = a.Real(0, Range{0.0, 3000.0, 0.0}, Unit::kSecond);
                          }
                          bool allowed = false;
                          for (double v : kWatchdogValues) allowed = allowed || v == value;
                          if (!allowed) Fail(kIllegalParameterValue);
                          in.state_.watchdogDelay = value;
                        },
                        [](I& in, const Args& a) {
                          std::optional<double> limit = a.LimitQuery(Range{0.0, 3000.0, 0.0});
                          return FormatReal(limit ? *limit : in.state_.watchdogDelay);
                        }});
    c.push_back(choiceSetting("OUTPut#:PON[:STATe]", &InstrumentState::ponState, kPonStates));
    c.push_back(boolSetting("OUTPut#:EXTernal[:STATe]", &InstrumentState::externalOutputControl));
    c.push_back(choiceSetting("OUTPut#:EXTernal:LOGic", &InstrumentState::externalLogic, kLogics));

    // Transient trigger system.
    c.push_back(choiceSetting("TRIGger[:TRANsient]:SOURce", &InstrumentState::triggerSource,
                              kTriggerSources));
    c.push_back(action("TRIGger[:TRANsient][:IMMediate]", [](I& in) { in.Trigger(); }));
    c.push_back(action("INITiate[:IMMediate][:TRANsient]", [](I& in) {
      if (in.state_.triggerInitiated) Fail(kInitIgnored);
      if (in.state_.triggerSource == TriggerSource::kImmediate) {
        in.state_.voltage = in.state_.triggeredVoltage;
        in.state_.current = in.state_.triggeredCurrent;
      } else {
        in.state_.triggerInitiated = true;
      }
    }));
    c.push_back(action("ABORt[:TRANsient]", [](I& in) { in.state_.triggerInitiated = false; }));

    // Status subsystem.
    registerCommands(c, "STATus:OPERation", &StatusSystem::operation);
    registerCommands(c, "STATus:QUEStionable", &StatusSystem::questionable);
    c.push_back(action("STATus:PRESet", [](I& in) {
      in.status_.operation.Preset();
      in.status_.questionable.Preset();
    }));

    // System.
    c.push_back(queryOnly("SYSTem:ERRor[:NEXT]",
                          [](I& in) { return FormatErrorEntry(in.status_.errors.Pop()); }));
    c.push_back(queryOnly("SYSTem:ERRor:COUNt",
                          [](I& in) { return std::to_string(in.status_.errors.Count()); }));
    c.push_back(queryOnly("SYSTem:VERSion", [](I&) { return std::string("1999.0"); }));
    c.push_back(choiceSetting("SYSTem:EXTernal:STATus:CC:POLarity", &InstrumentState::ccPolarity,
                              kPolarities));
    c.push_back(choiceSetting("SYSTem:EXTernal:STATus:CV:POLarity", &InstrumentState::cvPolarity,
                              kPolarities));
    c.push_back(choiceSetting("SYSTem:EXTernal:STATus:OUTPut:POLarity",
                              &InstrumentState::outputPolarity, kPolarities));
    c.push_back(choiceSetting("SYSTem:EXTernal:STATus:PROTection:POLarity",
                              &InstrumentState::protectionPolarity, kPolarities));
    c.push_back(choiceSetting("SYSTem:CONFigure:ONEControl", &InstrumentState::oneControl,
                              kOneControls));
    c.push_back(boolSetting("SYSTem:CONFigure:RSENse", &InstrumentState::remoteSensing));
    c.push_back(choiceSetting("SYSTem:CONFigure:STARtup:PRIority",
                              &InstrumentState::startupPriority, kPriorities));

    // Preset memories.
    c.push_back(Command{HeaderPattern("MEMory:SAVE"), [memoryNumber](I& in, const Args& a) {
                          a.Expect(1, 1);
                          in.state_.memories[memoryNumber(a, 0)] = in.CaptureMemory();
                        },
                        nullptr});
    c.push_back(Command{HeaderPattern("MEMory:RECall[:IMMediate]"),
                        [memoryNumber](I& in, const Args& a) {
                          a.Expect(1, 1);
                          in.ApplyMemory(in.state_.memories[memoryNumber(a, 0)]);
                        },
                        nullptr});
    c.push_back(Command{HeaderPattern("MEMory:RECall:PREView"), nullptr,
                        [memoryNumber](I& in, const Args& a) {
                          a.Expect(1, 1);
                          const PresetMemory& m = in.state_.memories[memoryNumber(a, 0)];
                          return FormatReal(m.current) + "," + FormatReal(m.voltage) + "," +
                                 FormatReal(m.ocp) + "," + FormatReal(m.ovp);
                        }});
    c.push_back(boolSetting("MEMory:RECall:CONFirmation", &InstrumentState::recallConfirmation));

    // SIMulation: the emulator's control interface (exempt from fault injection).
    auto control = [](Command cmd) {
      cmd.control = true;
      return cmd;
    };
    c.push_back(control(Command{HeaderPattern("SIMulation:FAULt:DELay"),
                                [faultCount](I& in, const Args& a) {
                                  a.Expect(1, 2);
                                  in.faults_.SetDelay(static_cast<int>(a.Integer(0, 0, 600000)),
                                                      faultCount(a));
                                },
                                nullptr}));
    c.push_back(control(Command{HeaderPattern("SIMulation:FAULt:NOReply"),
                                [faultCount](I& in, const Args& a) {
                                  a.Expect(1, 2);
                                  in.faults_.SetNoReply(a.Bool(0), faultCount(a));
                                },
                                nullptr}));
    c.push_back(control(Command{HeaderPattern("SIMulation:FAULt:GARBage"),
                                [faultCount](I& in, const Args& a) {
                                  a.Expect(1, 2);
                                  in.faults_.SetGarbage(a.Bool(0), faultCount(a));
                                },
                                nullptr}));
    c.push_back(control(Command{HeaderPattern("SIMulation:FAULt:TRUNcate"),
                                [faultCount, bytesOrOff](I& in, const Args& a) {
                                  a.Expect(1, 2);
                                  in.faults_.SetTruncate(static_cast<std::size_t>(bytesOrOff(a)),
                                                         faultCount(a));
                                },
                                nullptr}));
    c.push_back(control(Command{HeaderPattern("SIMulation:FAULt:OVERsize"),
                                [faultCount, bytesOrOff](I& in, const Args& a) {
                                  a.Expect(1, 2);
                                  in.faults_.SetOversize(static_cast<std::size_t>(bytesOrOff(a)),
                                                         faultCount(a));
                                },
                                nullptr}));
    c.push_back(control(Command{HeaderPattern("SIMulation:FAULt:DISConnect"),
                                [faultCount, bytesOrOff](I& in, const Args& a) {
                                  a.Expect(1, 2);
                                  in.faults_.SetDisconnectAfter(bytesOrOff(a), faultCount(a));
                                },
                                nullptr}));
    c.push_back(control(action("SIMulation:FAULt:CLEar", [](I& in) { in.faults_.Clear(); })));
    c.push_back(control(queryOnly("SIMulation:FAULt", [](I& in) {
      return "\"" + in.faults_.Describe() + "\"";
    })));
    c.push_back(control(Command{
        HeaderPattern("SIMulation:LOAD"),
        [](I& in, const Args& a) {
          a.Expect(1, 1);
          const ScpiParam& p = a.At(0);
          if (p.kind == ScpiParam::Kind::kCharacter && MnemonicMatches(p.text, "OPEN")) {
            in.state_.loadOhms = kInfinity;
          } else if (p.kind == ScpiParam::Kind::kCharacter && MnemonicMatches(p.text, "SHORt")) {
            in.state_.loadOhms = 0.0;
          } else {
            double ohms = a.Real(0, Range{0.0, kScpiInfinity, 10.0}, Unit::kOhm);
            in.state_.loadOhms = ohms >= kScpiInfinity ? kInfinity : ohms;
          }
        },
        [](I& in, const Args& a) {
          a.Expect(0, 0);
          double ohms = in.state_.loadOhms;
          return FormatReal(std::isinf(ohms) ? kScpiInfinity : ohms);
        }}));
    c.push_back(control(Command{HeaderPattern("SIMulation:SELFtest"),
                                [](I& in, const Args& a) {
                                  a.Expect(1, 1);
                                  in.state_.selfTestResult =
                                      static_cast<int>(a.Integer(0, -32768, 32767));
                                },
                                [](I& in, const Args& a) {
                                  a.Expect(0, 0);
                                  return std::to_string(in.state_.selfTestResult);
                                }}));
    c.push_back(control(action("SIMulation:POWer:CYCLe", [](I& in) {
      // Runs under the instrument lock already: the unlocked body of PowerCycle.
      bool wasOn = in.state_.output;
      InstrumentState kept = in.state_;
      in.state_.ovpTripped = in.state_.ocpTripped = in.state_.watchdogTripped = false;
      in.state_.triggerInitiated = false;
      in.status_ = StatusSystem{};
      switch (kept.ponState) {
        case PonState::kSafe: in.state_.output = false; break;
        case PonState::kAuto: in.state_.output = wasOn; break;
        case PonState::kForce: in.state_.output = true; break;
      }
    })));
    return c;
  }();
  return commands;
}

const std::vector<Instrument::Command>& Instrument::CommonCommands() {
  using I = Instrument;
  auto byteSetting = [](const char* name, std::uint8_t StatusSystem::*field) {
    return Command{HeaderPattern(name),
                   [field](I& in, const Args& a) {
                     a.Expect(1, 1);
                     in.status_.*field = static_cast<std::uint8_t>(a.Integer(0, 0, 255));
                   },
                   [field](I& in, const Args& a) {
                     a.Expect(0, 0);
                     return std::to_string(in.status_.*field);
                   }};
  };
  static const std::vector<Command> commands = [&] {
    std::vector<Command> c;
    c.push_back(Command{HeaderPattern("CLS"),
                        [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          in.status_.Clear();
                        },
                        nullptr});
    c.push_back(byteSetting("ESE", &StatusSystem::ese));
    c.push_back(byteSetting("SRE", &StatusSystem::sre));
    c.push_back(Command{HeaderPattern("ESR"), nullptr, [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          std::uint8_t value = in.status_.esr;
                          in.status_.esr = 0;
                          return std::to_string(value);
                        }});
    c.push_back(Command{HeaderPattern("IDN"), nullptr, [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          return "Tarnell," + std::string(in.model_->name) + "," +
                                 in.serialNumber_ + "," + in.firmware_;
                        }});
    c.push_back(Command{HeaderPattern("OPC"),
                        [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          in.status_.esr |= status_bits::kEsrOperationComplete;
                        },
                        [](I&, const Args& a) {
                          a.Expect(0, 0);
                          return std::string("1");
                        }});
    c.push_back(Command{HeaderPattern("RST"),
                        [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          in.Reset();
                        },
                        nullptr});
    c.push_back(Command{HeaderPattern("STB"), nullptr, [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          return std::to_string(in.status_.StatusByte(false));
                        }});
    c.push_back(Command{HeaderPattern("TST"), nullptr, [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          return std::to_string(in.state_.selfTestResult);
                        }});
    c.push_back(Command{HeaderPattern("WAI"), [](I&, const Args& a) { a.Expect(0, 0); }, nullptr});
    c.push_back(Command{HeaderPattern("TRG"),
                        [](I& in, const Args& a) {
                          a.Expect(0, 0);
                          in.Trigger();
                        },
                        nullptr});
    c.push_back(Command{HeaderPattern("SAV"),
                        [](I& in, const Args& a) {
                          a.Expect(1, 1);
                          in.state_.memories[static_cast<std::size_t>(a.Integer(0, 1, 3) - 1)] =
                              in.CaptureMemory();
                        },
                        nullptr});
    c.push_back(Command{HeaderPattern("RCL"),
                        [](I& in, const Args& a) {
                          a.Expect(1, 1);
                          in.ApplyMemory(
                              in.state_.memories[static_cast<std::size_t>(a.Integer(0, 1, 3) - 1)]);
                        },
                        nullptr});
    return c;
  }();
  return commands;
}

Instrument::Instrument(const InstrumentOptions& options)
    : model_(FindModel(options.model)), firmware_(options.firmware), clock_(SteadySeconds) {
  if (model_ == nullptr) throw std::invalid_argument("unknown model: " + options.model);
  serialNumber_ = options.serialNumber.empty() ? std::string(model_->serialPrefix) + "-000417"
                                               : options.serialNumber;
  Reset();
  state_.loadOhms = options.loadOhms;
  for (PresetMemory& m : state_.memories) {
    m = PresetMemory{model_->ratedCurrent, 0.0, model_->ocpMax, model_->ovpMax};
  }
  lastActivity_ = clock_();
  UpdateStatus();
}

void Instrument::Reset() {
  InstrumentState& s = state_;
  s.voltage = 0.0;
  s.current = model_->ratedCurrent;
  s.ovp = model_->ovpMax;
  s.ocp = model_->ocpMax;
  s.ovpEnabled = true;
  s.ocpEnabled = true;
  s.output = false;
  s.ovpTripped = s.ocpTripped = s.watchdogTripped = false;
  s.watchdogDelay = 0.0;
  s.triggerSource = TriggerSource::kImmediate;
  s.triggeredVoltage = s.voltage;
  s.triggeredCurrent = s.current;
  s.triggerInitiated = false;
}

void Instrument::SetClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
  lastActivity_ = clock_();
}

void Instrument::TouchActivity() {
  double now = clock_();
  InstrumentState& s = state_;
  if (s.output && s.watchdogDelay > 0.0 && now - lastActivity_ > s.watchdogDelay) {
    s.output = false;
    s.watchdogTripped = true;
  }
  lastActivity_ = now;
  UpdateStatus();
}

Measurement Instrument::MeasureLocked() const {
  const InstrumentState& s = state_;
  Measurement m;
  if (!s.output) return m;
  double r = s.loadOhms;
  if (std::isinf(r)) {
    m.voltage = s.voltage;
    return m;
  }
  if (r <= 0.0) {
    m.constantCurrent = s.voltage > 0.0;
    m.current = m.constantCurrent ? s.current : 0.0;
    return m;
  }
  double wanted = s.voltage / r;
  if (wanted > s.current + kEpsilon) {
    m.constantCurrent = true;
    m.current = s.current;
    m.voltage = s.current * r;
  } else {
    m.voltage = s.voltage;
    m.current = wanted;
  }
  return m;
}

void Instrument::UpdateStatus() {
  using namespace status_bits;
  InstrumentState& s = state_;
  if (s.output) {
    Measurement m = MeasureLocked();
    if (s.ovpEnabled && m.voltage > s.ovp + kEpsilon) {
      s.ovpTripped = true;
      s.output = false;
    } else if (s.ocpEnabled && m.current > s.ocp + kEpsilon) {
      s.ocpTripped = true;
      s.output = false;
    }
  }
  std::uint16_t oper = 0;
  if (s.output) oper |= MeasureLocked().constantCurrent ? kOperConstantCurrent : kOperConstantVoltage;
  if (s.triggerInitiated) oper |= kOperWaitingForTrigger;
  std::uint16_t ques = 0;
  if (s.ovpTripped) ques |= kQuesOverVoltage;
  if (s.ocpTripped) ques |= kQuesOverCurrent;
  if (s.watchdogTripped) ques |= kQuesWatchdog;
  status_.operation.SetCondition(oper);
  status_.questionable.SetCondition(ques);
}

void Instrument::Trigger() {
  InstrumentState& s = state_;
  if (!s.triggerInitiated) Fail(kTriggerIgnored);
  s.voltage = s.triggeredVoltage;
  s.current = s.triggeredCurrent;
  s.triggerInitiated = false;
}

PresetMemory Instrument::CaptureMemory() const {
  return PresetMemory{state_.current, state_.voltage, state_.ocp, state_.ovp};
}

void Instrument::ApplyMemory(const PresetMemory& m) {
  state_.current = m.current;
  state_.voltage = m.voltage;
  state_.ocp = m.ocp;
  state_.ovp = m.ovp;
}

Instrument::Response Instrument::Execute(std::string_view message) {
  std::lock_guard lock(mutex_);
  TouchActivity();
  Response response;
  ScpiParser parser(message);
  std::vector<std::string> path;
  bool anyUnit = false;
  bool allControl = true;
  ScpiUnit unit;
  while (true) {
    try {
      if (!parser.Next(unit)) break;
    } catch (const ScpiException& e) {
      status_.PushError(e.Code());  // a malformed unit ends the message
      allControl = false;
      break;
    }
    anyUnit = true;
    const std::vector<Command>& table = unit.common ? CommonCommands() : Commands();
    std::vector<std::string> nodes;
    if (unit.common) {
      nodes = unit.nodes;
    } else {
      nodes = unit.absolute ? std::vector<std::string>{} : path;
      nodes.insert(nodes.end(), unit.nodes.begin(), unit.nodes.end());
      path.assign(nodes.begin(), nodes.end() - 1);
    }
    const Command* command = nullptr;
    for (const Command& c : table) {
      if (c.pattern.Matches(nodes)) {
        command = &c;
        break;
      }
    }
    if (command == nullptr || (unit.query ? !command->query : !command->set)) {
      status_.PushError(kUndefinedHeader);
      allControl = false;
      break;
    }
    if (!command->control) allControl = false;
    Args args(unit);
    try {
      if (unit.query) {
        std::string text = command->query(*this, args);
        if (response.hasReply) response.text.push_back(';');
        response.text += text;
        response.hasReply = true;
      } else {
        command->set(*this, args);
      }
    } catch (const ScpiException& e) {
      status_.PushError(e.Code());
      UpdateStatus();
      if (ScpiErrorEsrBit(e.Code()) == status_bits::kEsrCommandError) break;
      continue;
    }
    UpdateStatus();
  }
  response.controlOnly = anyUnit && allControl;
  return response;
}

bool Instrument::IsControlMessage(std::string_view message) {
  static const HeaderPattern kSimRoot("SIMulation");
  ScpiParser parser(message);
  std::vector<std::string> path;
  ScpiUnit unit;
  bool any = false;
  try {
    while (parser.Next(unit)) {
      if (unit.common) return false;
      std::vector<std::string> nodes = unit.absolute ? std::vector<std::string>{} : path;
      nodes.insert(nodes.end(), unit.nodes.begin(), unit.nodes.end());
      path.assign(nodes.begin(), nodes.end() - 1);
      if (!kSimRoot.Matches({nodes.front()})) return false;
      any = true;
    }
  } catch (const ScpiException&) {
    return false;
  }
  return any;
}

void Instrument::ReportError(int code) {
  std::lock_guard lock(mutex_);
  status_.PushError(code);
}

std::uint8_t Instrument::StatusByte(bool messageAvailable) {
  std::lock_guard lock(mutex_);
  TouchActivity();
  return status_.StatusByte(messageAvailable);
}

void Instrument::BusTrigger() {
  std::lock_guard lock(mutex_);
  TouchActivity();
  try {
    Trigger();
  } catch (const ScpiException& e) {
    status_.PushError(e.Code());
  }
  UpdateStatus();
}

void Instrument::PowerCycle() { Execute("SIM:POW:CYCL"); }

std::string Instrument::Identity() const {
  return "Tarnell," + std::string(model_->name) + "," + serialNumber_ + "," + firmware_;
}

InstrumentState Instrument::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

StatusSystem Instrument::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

Measurement Instrument::Measure() const {
  std::lock_guard lock(mutex_);
  return MeasureLocked();
}

}  // namespace halvx::sim
