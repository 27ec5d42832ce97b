// CRepCapSelector: the IVI-C channel-name argument (lists, ranges and levels of repeated
// capability names) expanded into an ordered list of paths, one name per level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvx::repcap {

// IVI-C statuses of the selector: success (VI_SUCCESS; the IVI-C header sits above this layer)
// and the failures (the IVI-C forms of E_IVI_BADLY_FORMED_SELECTOR,
// E_IVI_INVALID_RANGE_IN_SELECTOR, E_IVI_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, E_IVI_OUT_OF_MEMORY).
inline constexpr std::int32_t kSelectorOk = 0;
inline constexpr std::int32_t kSelectorBadlyFormed = static_cast<std::int32_t>(0xBFFA0066u);
inline constexpr std::int32_t kSelectorInvalidRange = static_cast<std::int32_t>(0xBFFA0064u);
inline constexpr std::int32_t kSelectorInvalidLevels = static_cast<std::int32_t>(0xBFFA0063u);
inline constexpr std::int32_t kSelectorOutOfMemory = static_cast<std::int32_t>(0xBFFA0056u);

inline constexpr std::string_view kBadlyFormedSelectorText = "The repeated capability selector is badly-formed.";
inline constexpr std::string_view kInvalidRangeText = "Invalid range specified in repeated capability selector.";
inline constexpr std::string_view kInvalidLevelsText =
    "Invalid or inconsistent number of levels specified in repeated capability selector.";
inline constexpr std::string_view kOutOfMemoryText = "Could not allocate necessary memory.";

// Expansion is eager, so the paths of one selector may hold at most this many names in all, and
// the levels being built as many again; more is treated as the allocation failure it would
// otherwise become. A single range longer than this is an invalid range, as is a range number
// beyond 2147483647.
inline constexpr std::size_t kMaxSelectorNames = 65536;

// Where a failed expansion leaves its error: the IVI-C session's error slot.
class ISelectorErrorSink {
 public:
  // Stores code and text as the session's error; returns kSelectorOk when stored, else the failing status.
  [[nodiscard]] virtual std::int32_t SetSelectorError(std::int32_t code, std::string_view text) = 0;

 protected:
  ~ISelectorErrorSink() = default;
};

using SelectorPath = std::vector<std::string>;

// One token of a level: a name, or a range "<prefix><n>-<prefix><m>" with optional blanks.
struct SelectorToken {
  bool isRange = false;
  std::string_view name;         // a name token
  std::string_view startPrefix;  // range tokens
  std::string_view startNumber;
  std::string_view endPrefix;
  std::string_view endNumber;
};
// Scans one token as a whole; nullopt when it is neither a name nor a range.
std::optional<SelectorToken> ScanSelectorToken(std::string_view text);

class CRepCapSelector {
 public:
  // A null selector is the empty text.
  explicit CRepCapSelector(const char* text) : text_(text ? text : "") {}
  explicit CRepCapSelector(std::string_view text) : text_(text) {}

  // Expands the selector; ranges are accepted only where allowRanges is set (writing callers).
  // Returns kSelectorOk or an IVI-C error status, after storing the error in sink (which may be null).
  // Expanding again returns the first result without doing anything. A failed expansion leaves
  // no paths.
  //
  // Cases of our own choosing:
  //  - the empty text is one path with one empty name (the only instance);
  //  - a selector made only of ":" names no level at all and is badly formed;
  //  - a level without names after trimming (" ", "[]", "a: ", ",") gives no path at all and
  //    succeeds: a writing caller then does nothing; a reading caller must call RequireSomePath.
  [[nodiscard]] std::int32_t Expand(ISelectorErrorSink* sink, bool allowRanges);

  // For reading callers, after a successful Expand: no path is the badly-formed error.
  [[nodiscard]] std::int32_t RequireSomePath(ISelectorErrorSink* sink);

  const std::string& Text() const { return text_; }
  bool Expanded() const { return expanded_; }
  const std::vector<SelectorPath>& Paths() const { return paths_; }

 private:
  using Levels = std::vector<std::vector<std::string>>;
  [[nodiscard]] std::int32_t ExpandLevels(bool allowRanges);
  [[nodiscard]] std::int32_t AddToken(std::string_view text, bool allowRanges, Levels& levels, std::size_t& levelNames);
  [[nodiscard]] std::int32_t ClosePath(const Levels& levels);
  [[nodiscard]] std::int32_t CheckRepetition() const;

  std::string text_;
  std::vector<SelectorPath> paths_;
  std::size_t pathNames_ = 0;
  bool expanded_ = false;
  std::int32_t result_ = kSelectorOk;
};

}  // namespace halvx::repcap
