// CharSet: the characters of a scan set ("%[...]"), decided once per directive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvx::io {

class CharSet {
 public:
  explicit CharSet(std::string_view members) {
    bool negate = false;
    if (!members.empty() && members[0] == '^') {
      negate = true;
      members.remove_prefix(1);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      const auto first = static_cast<unsigned char>(members[i]);
      // "a-z" is a range; a "-" first or last, or a reversed range, is taken literally.
      if (i + 2 < members.size() && members[i + 1] == '-' && static_cast<unsigned char>(members[i + 2]) >= first) {
        for (unsigned c = first; c <= static_cast<unsigned char>(members[i + 2]); ++c)
          Set(static_cast<unsigned char>(c));
        i += 2;
      } else {
        Set(first);
      }
    }
    if (negate) {
      for (auto& word : bits_) word = ~word;
    }
  }
  bool Contains(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return (bits_[u / 64] >> (u % 64)) & 1u;
  }

 private:
  void Set(unsigned char c) { bits_[c / 64] |= std::uint64_t{1} << (c % 64); }
  std::array<std::uint64_t, 4> bits_{};
};

}  // namespace halvx::io
