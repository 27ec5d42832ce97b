// CRepCapSelector: token scanner, level splitting, range and product expansion, repetition check.
#include "repcap/rep_cap_selector.h"

#include <climits>
#include <cstdio>
#include <new>
#include <unordered_set>

#include "session/option_text.h"

namespace halvx::repcap {
namespace {

// Only the space and tab characters count as blanks inside a token.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// '!' counts as a prefix character, so a qualified name such as "OutputChannel!!OutputChannel1"
// scans as a single token.
bool IsPrefixChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '!'; }
bool IsNameChar(char c) { return IsPrefixChar(c) || IsDigit(c); }

// Cursor over one token; each Take consumes a run of characters of one class.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  void SkipBlanks() {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  }
  // Take returns a view into text, which is empty when the current character does not match.
  std::string_view Take(bool (*accept)(char)) {
    const std::size_t start = pos;
    while (pos < text.size() && accept(text[pos])) ++pos;
    return text.substr(start, pos - start);
  }
  bool TakeChar(char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
  }
  bool AtEnd() const { return pos == text.size(); }
};

// The accepted form is prefix and digits, '-', prefix and digits, with blanks allowed around each
// part, for example "ch1 - ch3".
std::optional<SelectorToken> ScanRange(std::string_view text) {
  Cursor c{text};
  SelectorToken t;
  t.isRange = true;
  c.SkipBlanks();
  t.startPrefix = c.Take(IsPrefixChar);
  t.startNumber = c.Take(IsDigit);
  c.SkipBlanks();
  if (t.startPrefix.empty() || t.startNumber.empty() || !c.TakeChar('-')) return std::nullopt;
  c.SkipBlanks();
  t.endPrefix = c.Take(IsPrefixChar);
  t.endNumber = c.Take(IsDigit);
  c.SkipBlanks();
  // Any text left over, such as a second "-ch5", rejects the range.
  if (t.endPrefix.empty() || t.endNumber.empty() || !c.AtEnd()) return std::nullopt;
  return t;
}

std::optional<SelectorToken> ScanName(std::string_view text) {
  Cursor c{text};
  SelectorToken t;
  c.SkipBlanks();
  t.name = c.Take(IsNameChar);
  c.SkipBlanks();
  // A name is one unbroken run of name characters, so "Out 1" is rejected.
  if (t.name.empty() || !c.AtEnd()) return std::nullopt;
  return t;
}

// Decimal digits as a non-negative int; nullopt beyond INT_MAX.
std::optional<int> ParseNumber(std::string_view digits) {
  // Because the check runs after each digit, the value stays at most INT_MAX*10+9, which fits in a
  // long long.
  long long value = 0;
  for (char d : digits) {
    value = value * 10 + (d - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(value);
}

// Splits at sep, skipping empty pieces, and hands each piece to fn until fn fails.
template <class Fn>
std::int32_t ForEachPiece(std::string_view text, char sep, Fn&& fn) {
  std::size_t start = 0;
  // Empty pieces from doubled or trailing separators are skipped. For example, "a,,b," hands over
  // only "a" and "b".
  while (start <= text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start)
      if (const std::int32_t status = fn(text.substr(start, end - start)); status != kSelectorOk) return status;
    start = end + 1;
  }
  return kSelectorOk;
}

}  // namespace

std::optional<SelectorToken> ScanSelectorToken(std::string_view text) {
  // A token containing '-' can only succeed as a range, because '-' is not a name character.
  if (auto range = ScanRange(text)) return range;
  return ScanName(text);
}

std::int32_t CRepCapSelector::Expand(ISelectorErrorSink* sink, bool allowRanges) {
  // A repeated request answers as the first did; a failure is not turned into a success.
  if (expanded_) return result_;
  // The flag is set before any work, so even an allocation failure leaves a cached result for
  // later calls.
  expanded_ = true;
  try {
    result_ = ExpandLevels(allowRanges);
    if (result_ == kSelectorOk) result_ = CheckRepetition();
  } catch (const std::bad_alloc&) {
    result_ = kSelectorOutOfMemory;
  }
  if (result_ == kSelectorOk) return kSelectorOk;
  // A failed expansion leaves no partial paths behind.
  paths_.clear();
  const std::string_view text = result_ == kSelectorInvalidRange    ? kInvalidRangeText
                                : result_ == kSelectorInvalidLevels ? kInvalidLevelsText
                                : result_ == kSelectorOutOfMemory   ? kOutOfMemoryText
                                                                    : kBadlyFormedSelectorText;
  if (sink)
    if (const std::int32_t stored = sink->SetSelectorError(result_, text); stored != kSelectorOk) result_ = stored;
  return result_;
}

std::int32_t CRepCapSelector::RequireSomePath(ISelectorErrorSink* sink) {
  if (!expanded_ || result_ != kSelectorOk) return result_;
  // Expansion can succeed with no paths, for example for "[]". Only this check turns that case
  // into an error.
  if (!paths_.empty()) return kSelectorOk;
  if (sink)
    if (const std::int32_t stored = sink->SetSelectorError(kSelectorBadlyFormed, kBadlyFormedSelectorText);
        stored != kSelectorOk)
      return stored;
  return kSelectorBadlyFormed;
}

std::int32_t CRepCapSelector::ExpandLevels(bool allowRanges) {
  if (text_.empty()) {
    // The empty selector is exactly one path made of one empty name.
    paths_.push_back(SelectorPath{std::string()});
    return kSelectorOk;
  }
  Levels levels;
  std::size_t levelNames = 0;  // names held by the levels, against kMaxSelectorNames
  const std::int32_t status = ForEachPiece(text_, ':', [&](std::string_view rawLevel) -> std::int32_t {
    levels.emplace_back();
    std::string_view level = session::TrimWhitespace(rawLevel);
    // Brackets are recognised only after trimming. "[" and "[a" are badly formed.
    const bool bracketed = !level.empty() && level.front() == '[';
    if (bracketed) {
      if (level.size() < 2 || level.back() != ']') return kSelectorBadlyFormed;
      level = level.substr(1, level.size() - 2);
    }
    std::size_t position = 0;
    return ForEachPiece(level, ',', [&](std::string_view token) -> std::int32_t {
      // In an unbracketed level each further token starts a new path.
      if (position++ > 0 && !bracketed) {
        if (const std::int32_t closed = ClosePath(levels); closed != kSelectorOk) return closed;
        // The new path restarts at a single level, so its name count restarts as well.
        levels.assign(1, {});
        levelNames = 0;
      }
      return AddToken(token, allowRanges, levels, levelNames);
    });
  });
  if (status != kSelectorOk) return status;
  // Only ":" characters: nothing is named, and it is not the empty selector either.
  if (levels.empty()) return kSelectorBadlyFormed;
  return ClosePath(levels);
}

std::int32_t CRepCapSelector::AddToken(std::string_view text, bool allowRanges, Levels& levels,
                                       std::size_t& levelNames) {
  const std::optional<SelectorToken> token = ScanSelectorToken(text);
  if (!token) return kSelectorBadlyFormed;
  std::vector<std::string>& level = levels.back();
  if (!token->isRange) {
    // When the names held across all levels exceed the limit, the result is out of memory rather
    // than badly formed.
    if (++levelNames > kMaxSelectorNames) return kSelectorOutOfMemory;
    level.emplace_back(token->name);
    return kSelectorOk;
  }
  if (!allowRanges) return kSelectorBadlyFormed;
  const std::string_view start = token->startPrefix, end = token->endPrefix;
  // The end prefix must be a leading part of the start prefix, ignoring case, and the generated
  // names use the start prefix. So "chan1-CH3" yields chan1, chan2, chan3.
  if (end.size() > start.size() || !session::EqualsIgnoreCase(start.substr(0, end.size()), end))
    return kSelectorInvalidRange;
  const std::optional<int> first = ParseNumber(token->startNumber);
  const std::optional<int> last = ParseNumber(token->endNumber);
  if (!first || !last || *last < *first) return kSelectorInvalidRange;
  const std::size_t count = static_cast<std::size_t>(*last - *first) + 1;
  // A single range wider than the limit is an invalid range. Overrunning the limit only in total
  // is out of memory.
  if (count > kMaxSelectorNames) return kSelectorInvalidRange;
  if ((levelNames += count) > kMaxSelectorNames) return kSelectorOutOfMemory;
  // n is a long long so that ++n cannot overflow when last equals INT_MAX.
  for (long long n = *first; n <= *last; ++n) {
    char number[16];
    // Numbers are reprinted without leading zeros, so "ch01-ch03" yields ch1, ch2, ch3.
    std::snprintf(number, sizeof number, "%lld", n);
    level.push_back(std::string(start) + number);
  }
  return kSelectorOk;
}

std::int32_t CRepCapSelector::ClosePath(const Levels& levels) {
  // Every path must have as many levels as the first. "a:b,c" gives invalid levels.
  if (!paths_.empty() && levels.size() != paths_.front().size()) return kSelectorInvalidLevels;
  // Every combination of one name per level, the first level varying slowest.
  std::size_t combinations = 1;
  for (const auto& level : levels) {
    // An empty level adds no path and is not an error at this stage.
    if (level.empty()) return kSelectorOk;
    // The product is tested by division before it is multiplied, so it cannot wrap around.
    if (combinations > kMaxSelectorNames / level.size()) return kSelectorOutOfMemory;
    combinations *= level.size();
  }
  // pathNames_ accumulates across every ClosePath call of one expansion.
  if (combinations > kMaxSelectorNames / levels.size() ||
      (pathNames_ += combinations * levels.size()) > kMaxSelectorNames)
    return kSelectorOutOfMemory;
  // pick works like an odometer. The levels [a,b] and [x,y,z] give a:x, a:y, a:z, b:x, b:y, b:z.
  std::vector<std::size_t> pick(levels.size(), 0);
  for (std::size_t made = 0; made < combinations; ++made) {
    SelectorPath path;
    path.reserve(levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) path.push_back(levels[l][pick[l]]);
    paths_.push_back(std::move(path));
    // Advance the last level fastest, carrying into the earlier ones.
    for (std::size_t l = levels.size(); l-- > 0;) {
      if (++pick[l] < levels[l].size()) break;
      pick[l] = 0;
    }
  }
  return kSelectorOk;
}

std::int32_t CRepCapSelector::CheckRepetition() const {
  std::unordered_set<std::string> seen;
  for (const SelectorPath& path : paths_) {
    std::string joined;
    // Names cannot contain ':', so joining the names with ':' gives a distinct key for each
    // distinct path.
    for (const std::string& name : path) joined.append(name).push_back(':');
    // Keys compare exactly, so "a,a" and "[a,a]" are badly formed while "a,A" passes.
    if (!seen.insert(std::move(joined)).second) return kSelectorBadlyFormed;
  }
  return kSelectorOk;
}

}  // namespace halvx::repcap
