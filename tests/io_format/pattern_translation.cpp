// A small translator from the pattern dialect to ECMAScript regular expressions.
#include "io_format/pattern_translation.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace halvx::io::testing {
namespace {

// Escapes a character as \xHH in uppercase hex; the cast to unsigned char keeps bytes above 0x7F
// from printing as negative values.
std::string Hex(char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
  return buf;
}

// Only ASCII letters and digits pass through; everything else is hex-escaped, so no pattern
// character can act as an ECMAScript metacharacter.
std::string Literal(char c) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum ? std::string(1, c) : Hex(c);
}

// Recursive-descent translator: Sequence, Atom and Quantifier share the cursor i_ over p_, each
// consuming the characters it translates.
class Translator {
 public:
  explicit Translator(std::string_view p) : p_(p) {}

  std::string Run() {
    std::string out = Sequence('\0');
    if (i_ != p_.size()) throw std::runtime_error("unbalanced pattern");
    return out;
  }

 private:
  // Quantified atoms until closer; a bar merges the next atom into the previous one's choices.
  std::string Sequence(char closer) {
    // Each item is a list of alternatives; "a|b|c" builds one item with three choices, emitted as
    // (?:a|b|c), while a single choice is emitted bare.
    std::vector<std::vector<std::string>> items;
    bool alternate = false;
    // Kept so Atom can tell whether '^' is the first character of the whole pattern.
    const std::size_t start = i_;
    while (i_ < p_.size() && p_[i_] != closer) {
      if (p_[i_] == '|') {
        if (items.empty()) throw std::runtime_error("bar without left atom");
        alternate = true;
        ++i_;
        continue;
      }
      std::string atom = Atom(start, closer);
      // A quantifier binds to its atom before alternation, so "a*|b" gives (?:a*|b).
      atom += Quantifier();
      if (alternate) {
        items.back().push_back(atom);
        alternate = false;
      } else {
        items.push_back({atom});
      }
    }
    if (alternate) throw std::runtime_error("bar without right atom");
    std::string out;
    for (const auto& choices : items) {
      if (choices.size() == 1) {
        out += choices[0];
        continue;
      }
      out += "(?:";
      for (std::size_t k = 0; k < choices.size(); ++k) out += (k ? "|" : "") + choices[k];
      out += ")";
    }
    return out;
  }

  std::string Quantifier() {
    std::string q;
    if (i_ < p_.size() && (p_[i_] == '*' || p_[i_] == '+' || p_[i_] == '?')) {
      q += p_[i_++];
      // A '?' after the quantifier makes it lazy.
      if (i_ < p_.size() && p_[i_] == '?') q += p_[i_++];
    }
    return q;
  }

  std::string Atom(std::size_t sequenceStart, char closer) {
    const char c = p_[i_++];
    switch (c) {
      // Parentheses group without capturing while braces capture; CombinedPattern relies on braces
      // for one group per table entry.
      case '(': {
        std::string inner = Sequence(')');
        ++i_;
        return "(?:" + inner + ")";
      }
      case '{': {
        std::string inner = Sequence('}');
        ++i_;
        return "(" + inner + ")";
      }
      case '[': {
        std::string cls = "[";
        if (i_ < p_.size() && p_[i_] == '^') cls += p_[i_++];
        while (i_ < p_.size() && p_[i_] != ']') {
          // Inside a class a backslash escapes the next character as hex.
          if (p_[i_] == '\\') {
            cls += Hex(p_[i_ + 1]);
            i_ += 2;
          } else {
            // A bare '-' stays unescaped so ranges such as a-z keep working.
            cls += p_[i_] == '-' ? std::string("-") : Literal(p_[i_]);
            ++i_;
          }
        }
        ++i_;
        return cls + "]";
      }
      case '\\': {
        const char e = p_[i_++];
        switch (e) {
          case 'a': return "(?:[a-zA-Z0-9])";
          case 'b': return "(?:[ \\t])";
          case 'c': return "(?:[a-zA-Z])";
          case 'd': return "(?:[0-9])";
          case 'h': return "(?:[0-9a-fA-F])";
          // Matches a lone CR, a lone LF or CRLF.
          case 'n': return "(?:\\r|(?:\\r?\\n))";
          case 'w': return "(?:[a-zA-Z]+)";
          case 'z': return "(?:[0-9]+)";
          default: return Hex(e);
        }
      }
      // Matches any character, line breaks included.
      case '.': return "[\\s\\S]";
      // '^' anchors only as the first character of the whole pattern and '$' only as the last at
      // top level; elsewhere each is a literal.
      case '^': return i_ - 1 == sequenceStart && sequenceStart == 0 ? "^" : Hex(c);
      case '$': return i_ == p_.size() && closer == '\0' ? "$" : Hex(c);
      // Turns the following atom into a negative lookahead.
      case '!': return "(?!" + Atom(sequenceStart, closer) + ")";
      default: return Literal(c);
    }
  }

  std::string_view p_;
  std::size_t i_ = 0;
};

}  // namespace

std::string TranslatePattern(std::string_view dialect) { return Translator(dialect).Run(); }

// Builds "^" then each entry in braces, separated by bars; for {"a","b"} that is "^{a}|{b}",
// translated to ^(?:(a)|(b)), so capture group k+1 belongs to entry k.
std::string CombinedPattern(std::span<const std::string_view> table) {
  std::string dialect = "^";
  for (std::size_t k = 0; k < table.size(); ++k) {
    dialect += "{";
    dialect += table[k];
    dialect += "}";
    if (k + 1 < table.size()) dialect += "|";
  }
  return TranslatePattern(dialect);
}

std::size_t MatchWithRegex(const std::regex& combined, std::size_t kinds, std::string_view text, int* kind) {
  *kind = -1;
  std::match_results<std::string_view::const_iterator> m;
  // match_continuous requires the match to start at the first character of text.
  if (!std::regex_search(text.begin(), text.end(), m, combined, std::regex_constants::match_continuous)) return 0;
  // The first entry whose group matched a non-empty span names the kind and the whole match length
  // is returned; empty matches count as none, leaving kind at -1 and returning 0.
  for (std::size_t k = 0; k < kinds; ++k) {
    if (m[k + 1].matched && m[k + 1].length() > 0) {
      *kind = static_cast<int>(k);
      return static_cast<std::size_t>(m.length(0));
    }
  }
  return 0;
}

}  // namespace halvx::io::testing
