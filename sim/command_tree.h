// SCPI mnemonics in their short and long forms ("VOLTage": VOLT or VOLTAGE), header patterns
// such as "[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", and the matching of a unit's
// mnemonics against them (optional nodes, numeric suffix 1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvx::sim {

// True when `upperText` (upper case, as parsed) is the short form of `pattern` (its capitals and
// digits, "IMM" of "IMMediate") or its long form (all of it, "IMMEDIATE"). Allocates nothing.
bool MnemonicMatches(std::string_view upperText, std::string_view pattern);
// The short form of a mnemonic pattern: "FORC" of "FORCe".
std::string ShortForm(std::string_view pattern);

class HeaderPattern {
 public:
  // Compiles a pattern. Upper-case letters of each node form its short form, the whole node its
  // long form; "[...]" marks an optional node; '#' after a node allows a numeric suffix "1".
  // Throws std::invalid_argument for a malformed pattern (a fault of the command table).
  explicit HeaderPattern(std::string_view pattern);

  // True when the mnemonics (upper case, as parsed) name this header.
  bool Matches(const std::vector<std::string>& nodes) const;
  // True when the first node of the pattern names `mnemonic` ("SIM" for "SIMulation:...").
  bool RootMatches(const std::string& mnemonic) const;

 private:
  struct Node {
    std::string shortForm;
    std::string longForm;
    bool optional = false;
    bool suffix = false;
  };
  static bool NodeMatches(const std::string& mnemonic, const Node& node);
  bool MatchFrom(const std::vector<std::string>& nodes, std::size_t i, std::size_t j) const;

  std::vector<Node> nodes_;
};

}  // namespace halvx::sim
