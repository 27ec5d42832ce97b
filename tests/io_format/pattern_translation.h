// Test helper: translates the format language's pattern dialect into a std::regex (ECMAScript)
// so that the hand-written recognizer can be compared with the patterns themselves.
#pragma once

#include <regex>
#include <span>
#include <string>
#include <string_view>

namespace halvx::io::testing {

// One pattern of the dialect as ECMAScript text. Alternation takes the single quantified atom
// on each side of the bar; "(...)" groups without capturing, "{...}" captures.
std::string TranslatePattern(std::string_view dialect);

// "^" followed by each table entry in braces, joined by bars, translated: group k+1 is kind k.
std::string CombinedPattern(std::span<const std::string_view> table);

// Matches the combined regex at the start of text: the length and kind (lowest group with a
// non-empty capture), or 0 and -1.
std::size_t MatchWithRegex(const std::regex& combined, std::size_t kinds, std::string_view text, int* kind);

}  // namespace halvx::io::testing
