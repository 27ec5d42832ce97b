// SafetyEnvelope: the layers of each limit, the tightest of them, and the refusal texts.
#include "session/safety_envelope.h"

#include <charconv>
#include <cmath>

#include "halvx/safety.h"
#include "session/option_text.h"

namespace halvx::session {
namespace {

// The keys come from the public header, which the CLI's store editing shares.
using safety::kLimitKeys;
// One row per limit, in SafetyLimit order, because NamesOf reads kNames[limit - 1]. For example,
// kMaxOcp (4) reads row 3. The keys are paired with the rows by position, so kLimitKeys must list
// the limits in this same order.
constexpr std::array<SafetyLimitNames, kSafetyLimitCount> kNames{{
    {SafetyLimit::kMaxVoltage, kLimitKeys[0].driverSetupKey, kLimitKeys[0].storeName, "maximum voltage", "V"},
    {SafetyLimit::kMaxCurrent, kLimitKeys[1].driverSetupKey, kLimitKeys[1].storeName, "maximum current limit", "A"},
    {SafetyLimit::kMaxOvp, kLimitKeys[2].driverSetupKey, kLimitKeys[2].storeName, "maximum OVP level", "V"},
    {SafetyLimit::kMaxOcp, kLimitKeys[3].driverSetupKey, kLimitKeys[3].storeName, "maximum OCP level", "A"},
    {SafetyLimit::kOutputAllowed, kLimitKeys[4].driverSetupKey, kLimitKeys[4].storeName, "output switch", ""},
}};
// kNames is sized by kSafetyLimitCount, so this ties the public key table to the same count. A
// limit added to one table and not the other stops the build.
static_assert(std::size(kLimitKeys) == kSafetyLimitCount);

// A setting, the limit that judges it, and the words that open its refusal.
struct SettingRow {
  SafetySetting setting;
  SafetyLimit limit;
  std::string_view text;
};

// What each setting is called in a refusal and which limit judges it.
constexpr SettingRow kSettings[] = {
    {SafetySetting::kVoltageLevel, SafetyLimit::kMaxVoltage, "Voltage level"},
    {SafetySetting::kTriggeredVoltageLevel, SafetyLimit::kMaxVoltage, "Triggered voltage level"},
    {SafetySetting::kCurrentLimit, SafetyLimit::kMaxCurrent, "Current limit"},
    {SafetySetting::kTriggeredCurrentLimit, SafetyLimit::kMaxCurrent, "Triggered current limit"},
    {SafetySetting::kOvpLevel, SafetyLimit::kMaxOvp, "OVP level"},
    {SafetySetting::kOcpLevel, SafetyLimit::kMaxOcp, "OCP level"},
    {SafetySetting::kOutputEnabled, SafetyLimit::kOutputAllowed, "Switching the output on"},
    {SafetySetting::kPowerOnState, SafetyLimit::kOutputAllowed, "A power-on state that can switch the output on"},
    {SafetySetting::kRecalledVoltage, SafetyLimit::kMaxVoltage, "The preset memory's voltage level"},
    {SafetySetting::kRecalledCurrent, SafetyLimit::kMaxCurrent, "The preset memory's current limit"},
    {SafetySetting::kRecalledOvp, SafetyLimit::kMaxOvp, "The preset memory's OVP level"},
    {SafetySetting::kRecalledOcp, SafetyLimit::kMaxOcp, "The preset memory's OCP level"},
};

// Linear search over the twelve rows. kNone, or a setting with no row, gives nullptr, which Check
// takes as nothing to judge.
const SettingRow* FindSetting(SafetySetting setting) {
  for (const SettingRow& row : kSettings)
    if (row.setting == setting) return &row;
  return nullptr;
}

// Both enumerations number their real values from 1, so subtracting one gives the array index:
// kMaxVoltage becomes 0 and kProgram becomes 2. kNone would wrap around, so every public method
// turns it away first.
std::size_t Index(SafetyLimit limit) { return static_cast<std::size_t>(limit) - 1; }
std::size_t LayerIndex(SafetySource layer) { return static_cast<std::size_t>(layer) - 1; }

// The shortest text that reads back as value: 12.5, 2.01, nan.
std::string Number(double value) {
  // Sixty-four characters hold any double's shortest form. If the conversion fails, the number is
  // left out as empty text.
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

// Only 1 to 5 are accepted; 0, negatives and 6 or more give nothing.
std::optional<SafetyLimit> SafetyLimitFromNumber(long number) {
  if (number < 1 || number > kSafetyLimitCount) return std::nullopt;
  return static_cast<SafetyLimit>(number);
}

// The limit must be one of the five enumerators; any other value indexes past kNames.
const SafetyLimitNames& NamesOf(SafetyLimit limit) { return kNames[Index(limit)]; }

// A set adds a set layer, so any_ can only become true here and needs no recount.
void SafetyEnvelope::Set(SafetyLimit limit, SafetySource layer, double value) {
  if (layer == SafetySource::kNone) return;
  layers_[Index(limit)][LayerIndex(layer)] = {true, value};
  any_ = true;
}

// Other layers or limits may still be set, so any_ is recounted instead of cleared.
void SafetyEnvelope::Clear(SafetyLimit limit, SafetySource layer) {
  if (layer == SafetySource::kNone) return;
  layers_[Index(limit)][LayerIndex(layer)] = {};
  Recount();
}

void SafetyEnvelope::ClearLayer(SafetySource layer) {
  if (layer == SafetySource::kNone) return;
  for (auto& limit : layers_) limit[LayerIndex(layer)] = {};
  Recount();
}

// The store's session name goes too, so store refusals quote an empty name until SetStoreSession
// runs again.
void SafetyEnvelope::Reset() {
  layers_ = {};
  storeSession_.clear();
  any_ = false;
}

void SafetyEnvelope::Recount() {
  any_ = false;
  for (const auto& limit : layers_)
    for (const Layer& l : limit) any_ = any_ || l.set;
}

// Layers are walked in source order: store, option string, program. With the store at 12 V and the
// program at 10 V, the result is the program's 10. With no layer set, source stays kNone.
SafetyEnvelope::Active SafetyEnvelope::Get(SafetyLimit limit) const {
  Active active;
  const auto& layers = layers_[Index(limit)];
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i].set) continue;
    // Tighter: a lower maximum; for the switch, "not allowed" (0) over "allowed" (1). On a tie
    // the earlier layer keeps it: the store's value is named before a repetition of it.
    if (active.source == SafetySource::kNone || layers[i].value < active.value) {
      // Turns the index back into its source: index 2 becomes kProgram.
      active.source = static_cast<SafetySource>(i + 1);
      active.value = layers[i].value;
    }
  }
  // An unset output switch reads as allowed (1). A numeric limit with no layer keeps 0.0 under
  // kNone, which callers must not use as a maximum.
  if (active.source == SafetySource::kNone && limit == SafetyLimit::kOutputAllowed) active.value = 1.0;
  return active;
}

std::string SafetyEnvelope::SourceText(SafetySource source) const {
  switch (source) {
    case SafetySource::kStore: return "the configuration store, driver session '" + storeSession_ + "'";
    case SafetySource::kOptionString: return "DriverSetup of the option string";
    case SafetySource::kProgram: return "the program, hvx_set_safety_limit";
    case SafetySource::kNone: break;
  }
  return "nobody";
}

// An unknown setting, or a limit no layer sets, passes. A value equal to the maximum also passes:
// voltage level 12 under a maximum of 12 V. Voltage level 15 under 12 is refused with both numbers
// in the text.
std::string SafetyEnvelope::Check(SafetySetting setting, double value) const {
  const SettingRow* row = FindSetting(setting);
  if (!row) return {};
  const Active active = Get(row->limit);
  if (active.source == SafetySource::kNone) return {};
  const SafetyLimitNames& names = NamesOf(row->limit);
  // The switch is judged by permission, not by size. 0 (output off, or the safe power-on state)
  // always passes. Any other value is refused only while the tightest layer holds 0.
  if (row->limit == SafetyLimit::kOutputAllowed) {
    if (value == 0.0 || active.value != 0.0) return {};
    return std::string(row->text) + " is refused: the safety envelope does not allow the output on (set by " +
           SourceText(active.source) + ")";
  }
  if (value <= active.value) return {};  // false for a NaN, which is then refused
  const std::string unit(names.unit);
  return std::string(row->text) + " " + Number(value) + " " + unit + " is above the safety envelope's " +
         std::string(names.text) + " " + Number(active.value) + " " + unit + " (set by " + SourceText(active.source) +
         ")";
}

// Trims the text first. For the output switch, only a boolean word is accepted.
std::optional<double> ParseSafetyValue(SafetyLimit limit, std::string_view text) {
  text = TrimWhitespace(text);
  if (limit == SafetyLimit::kOutputAllowed) {
    const std::optional<bool> allowed = ParseBooleanWord(text);
    if (!allowed) return std::nullopt;
    return *allowed ? 1.0 : 0.0;
  }
  // from_chars accepts no leading '+', so one is dropped here: " +12.5 " gives 12.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, and trailing text ("12V" stops before the V). It also rejects inf and nan,
  // which from_chars reads as numbers.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace halvx::session
