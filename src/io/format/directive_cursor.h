// The reading position in one directive token, and the parts both sides of the format language
// spell alike: the enumeration name, the byte order, "$S", the string type, the quote letter, the
// size letter and the conversion. Each side's directive parser derives from it; the tokenizer has
// already checked the token's syntax, so nothing here reports an error.
#pragma once

#include <cstddef>
#include <string_view>

#include "enums/enum_command.h"

namespace halvx::io {

class DirectiveCursor {
 protected:
  explicit DirectiveCursor(std::string_view text) : t_(text) {}

  char Peek(std::size_t ahead = 0) const { return i_ + ahead < t_.size() ? t_[i_ + ahead] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  void SkipBlanks() {
    while (Peek() == ' ' || Peek() == '\t') ++i_;
  }
  // A separator letter in "(...)": s, t, r and n stand for blank, TAB, CR and LF.
  static char TranslateSeparator(char c) {
    switch (c) {
      case 's': return ' ';
      case 't': return '\t';
      case 'r': return '\r';
      case 'n': return '\n';
      default: return c;
    }
  }

  // The name between "{" (already taken) and "}", without blanks around it.
  std::string_view TakeEnumName() {
    const std::size_t start = i_;
    while (Peek() != '}') ++i_;
    const std::string_view name = enums::TrimBlanks(t_.substr(start, i_ - start));
    Take('}');
    SkipBlanks();
    return name;
  }

  // "!ob"/"!ol", "$S" and "$B"/"$C", each optional, in that order.
  template <class Directive>
  void TakeByteOrderArrayAndStringType(Directive* d) {
    if (Peek() == '!') {
      d->littleEndian = Peek(2) == 'l';
      i_ += 3;
      SkipBlanks();
    }
    if (Peek() == '$' && Peek(1) == 'S') {
      d->safeArray = true;
      i_ += 2;
      SkipBlanks();
    }
    if (Peek() == '$') {
      d->stringType = Peek(1);
      i_ += 2;
      SkipBlanks();
    }
  }

  // The end of the token: an optional quote letter, an optional size letter, the conversion.
  template <class Directive>
  void TakeQuoteSizeAndConversion(Directive* d) {
    if (Peek() == 'q' || Peek() == 'Q') d->quote = t_[i_++];
    if (i_ + 2 == t_.size()) d->size = t_[i_++];
    d->conversion = Peek();
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace halvx::io
