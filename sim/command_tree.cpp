// Short and long forms of SCPI mnemonics, and the compilation and matching of header patterns.
#include "sim/command_tree.h"

#include <stdexcept>

namespace halvx::sim {
namespace {

// Handles ASCII letters only and does not depend on the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// The long form is tried only when the lengths agree. Otherwise the short form is walked: "IMM"
// against "IMMediate" consumes I, M and M, skips the lower-case letters, and ends with i == 3 ==
// size, so it matches. "IMME" ends with i == 3 against size 4 and fails.
bool MnemonicMatches(std::string_view upperText, std::string_view pattern) {
  if (upperText.size() == pattern.size()) {  // the long form: every character, upper-cased
    bool same = true;
    for (std::size_t i = 0; i < pattern.size() && same; ++i) {
      same = Upper(pattern[i]) == upperText[i];
    }
    if (same) return true;
  }
  std::size_t i = 0;  // the short form: the characters that are not lower case
  for (char c : pattern) {
    if (IsLower(c)) continue;
    if (i >= upperText.size() || upperText[i] != c) return false;
    ++i;
  }
  return i == upperText.size();
}

std::string ShortForm(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (!IsLower(c)) out.push_back(c);
  }
  return out;
}

// Each pass consumes one node: an optional '[', an optional leading ':', the name up to a
// delimiter, an optional '#', and, in brackets, an optional ':' before the required ']'.
// "[SOURce#:]VOLTage" yields an optional SOUR/SOURCE node that takes a suffix, then VOLT/VOLTAGE.
HeaderPattern::HeaderPattern(std::string_view pattern) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    Node node;
    bool bracket = pattern[i] == '[';
    if (bracket) ++i;
    if (i < pattern.size() && pattern[i] == ':') ++i;
    std::size_t start = i;
    while (i < pattern.size() && pattern[i] != ':' && pattern[i] != '[' && pattern[i] != ']' &&
           pattern[i] != '#') {
      ++i;
    }
    std::string_view name = pattern.substr(start, i - start);
    // Also catches "::" and a stray ']' outside brackets, since either leaves the name empty.
    if (name.empty()) throw std::invalid_argument("empty node in SCPI pattern");
    node.shortForm = ShortForm(name);
    for (char c : name) node.longForm.push_back(Upper(c));
    if (i < pattern.size() && pattern[i] == '#') {
      node.suffix = true;
      ++i;
    }
    if (bracket) {
      if (i < pattern.size() && pattern[i] == ':') ++i;  // "[SOURce:]"
      if (i >= pattern.size() || pattern[i] != ']') throw std::invalid_argument("unclosed '['");
      ++i;
      node.optional = true;
    }
    nodes_.push_back(std::move(node));
  }
}

// Trailing digits are split off as the numeric suffix, which is accepted only as "1" on a '#'
// node: "OUTP1" matches "OUTPut#", but "OUTP2" and "VOLT1" do not. The letters must equal one form
// exactly, so "OUTPU" fails.
bool HeaderPattern::NodeMatches(const std::string& mnemonic, const Node& node) {
  std::size_t end = mnemonic.size();
  while (end > 0 && mnemonic[end - 1] >= '0' && mnemonic[end - 1] <= '9') --end;
  std::string_view alpha(mnemonic.data(), end);
  std::string_view digits(mnemonic.data() + end, mnemonic.size() - end);
  if (!digits.empty() && !(node.suffix && digits == "1")) return false;
  return alpha == node.shortForm || alpha == node.longForm;
}

// Backtracking: first try to consume mnemonic i with node j; if that or the rest fails and the
// node is optional, skip the node. Success needs both sequences to end together.
bool HeaderPattern::MatchFrom(const std::vector<std::string>& nodes, std::size_t i,
                              std::size_t j) const {
  if (j == nodes_.size()) return i == nodes.size();
  const Node& node = nodes_[j];
  if (i < nodes.size() && NodeMatches(nodes[i], node) && MatchFrom(nodes, i + 1, j + 1)) {
    return true;
  }
  return node.optional && MatchFrom(nodes, i, j + 1);
}

bool HeaderPattern::Matches(const std::vector<std::string>& nodes) const {
  return MatchFrom(nodes, 0, 0);
}

bool HeaderPattern::RootMatches(const std::string& mnemonic) const {
  // Compares against the first node even when it is optional: "SOUR" is the root of
  // "[SOURce#:]VOLTage".
  return !nodes_.empty() && NodeMatches(mnemonic, nodes_.front());
}

}  // namespace halvx::sim
