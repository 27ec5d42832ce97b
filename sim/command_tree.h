// SCPI header patterns such as "[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]" and the
// matching of a unit's mnemonics against them (short or long form, optional nodes, suffix 1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvx::sim {

class HeaderPattern {
 public:
  // Compiles a pattern. Upper-case letters of each node form its short form, the whole node its
  // long form; "[...]" marks an optional node; '#' after a node allows a numeric suffix "1".
  explicit HeaderPattern(std::string_view pattern);

  // True when the mnemonics (upper case, as parsed) name this header.
  bool Matches(const std::vector<std::string>& nodes) const;

  const std::string& Text() const { return text_; }

 private:
  struct Node {
    std::string shortForm;
    std::string longForm;
    bool optional = false;
    bool suffix = false;
  };
  static bool NodeMatches(const std::string& mnemonic, const Node& node);
  bool MatchFrom(const std::vector<std::string>& nodes, std::size_t i, std::size_t j) const;

  std::string text_;
  std::vector<Node> nodes_;
};

}  // namespace halvx::sim
