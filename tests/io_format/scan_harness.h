// Harness of the input-side tests: destinations described by short codes, rendered as text after
// a scan, one reply delivered in several ways (whole, end known late, chunks through the
// instrument buffer), and a small enumeration resolver.
//
// Destination codes (space separated): i h b I f d (int32, int16, uint8, int64, float, double),
// cN (char buffer of N bytes), s (std::string), B (BSTR), #V (count pointer holding V),
// A (SAFEARRAY*), [tN] (array of N elements of type t: i h b I f d s B, or c for char pointers
// to 16-byte buffers), 0 (nullptr). Numbers start as 99, texts as "old", BSTRs and arrays null.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "enums/enum_formatter.h"
#include "halvx/com/bstr.h"
#include "halvx/com/safearray.h"
#include "halvx/result_codes.h"
#include "io/format/format_args.h"

namespace halvx::io::testing {

// Statuses as names so that a failing row prints something readable.
inline std::string StatusText(HRESULT hr) {
  // Known statuses come back by name; any other status falls through to eight hex digits, so an hr
  // of -1 prints as "0xFFFFFFFF", which with the terminator fits the 16-byte buffer.
  if (hr == S_OK) return "S_OK";
  if (hr == MoreData) return "MoreData";
  if (hr == E_UNEXPECTED) return "E_UNEXPECTED";
  if (hr == E_INVALIDARG) return "E_INVALIDARG";
  if (hr == E_POINTER) return "E_POINTER";
  if (hr == E_IVI_UNEXPECTED_RESPONSE) return "E_IVI_UNEXPECTED_RESPONSE";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

template <class T>
std::string NumberText(T value) {
  char text[64];
  // std::to_chars writes the shortest text that reads back to the same value, so 12.5 prints as
  // "12.5" and a double infinity as "inf", the forms the expected strings use; the error code is
  // not checked.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// Enumerations for the tests: VARIANT_BOOL and a trigger source with one longer token.
class FakeResolver final : public enums::IEnumFormatter {
 public:
  // Holds the text as received, before any trimming, so a test can see exactly what a scan handed
  // over.
  std::vector<std::string> parsed;  // every text handed to ParseEnum

  HRESULT FormatEnum(std::string_view, LONG, std::string_view*) override { return E_NOTIMPL; }
  // Leading spaces and tabs and trailing spaces, tabs and CRs are dropped, then the token must
  // match exactly, case included: " \tOFF \r" becomes "OFF" and gives 0, while "off" fails. An
  // unknown enumeration name yields an empty table, so every text fails with
  // E_IVI_UNEXPECTED_RESPONSE.
  HRESULT ParseEnum(std::string_view name, std::string_view text, LONG* value) override {
    parsed.emplace_back(text);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    for (const Entry& e : Table(name)) {
      if (e.token == text) {
        *value = e.value;
        return S_OK;
      }
    }
    return E_IVI_UNEXPECTED_RESPONSE;
  }
  // Reports the longest token, which is 3 ("OFF") for VARIANT_BOOL, 4 ("PIN1") for TriggerSource
  // and 0 for any other name.
  HRESULT GetMaxEnumLength(std::string_view name, LONG* length) override {
    *length = 0;
    for (const Entry& e : Table(name)) *length = std::max<LONG>(*length, static_cast<LONG>(e.token.size()));
    return S_OK;
  }

 private:
  struct Entry {
    std::string_view token;
    LONG value;
  };
  static std::span<const Entry> Table(std::string_view name) {
    // Both "1" and "ON" give -1, the VARIANT_BOOL true value, so "1" reads back as "-1".
    static constexpr Entry kBool[] = {{"0", 0}, {"1", -1}, {"OFF", 0}, {"ON", -1}};
    static constexpr Entry kSource[] = {{"IMM", 0}, {"BUS", 1}, {"EXT", 2}, {"PIN1", 3}};
    if (name == "VARIANT_BOOL") return kBool;
    if (name == "TriggerSource") return kSource;
    return {};
  }
};

// The destinations of one scan, built from codes.
class Destinations {
 public:
  // Splits on single spaces and skips the empty pieces that doubled spaces leave, so "i  s" makes
  // two destinations. At the last piece find returns npos, min clamps it to the size, and pos then
  // passes the end, which stops the loop.
  explicit Destinations(std::string_view codes) {
    std::size_t pos = 0;
    while (pos < codes.size()) {
      const std::size_t end = std::min(codes.find(' ', pos), codes.size());
      if (end > pos) Add(codes.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  // args_ points into dests_, and the destructor frees the BSTRs and arrays, so copies would share
  // pointers into another object and free the same strings twice.
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;
  // Frees whatever the scan stored in BSTR, SAFEARRAY and BSTR-array destinations; before a scan
  // these are all null.
  ~Destinations() {
    for (auto& d : dests_) {
      SysFreeString(d.bstr);
      SafeArrayDestroy(d.array);
      for (BSTR b : d.bstrs) SysFreeString(b);
    }
  }

  // One argument per code, in code order, so args_[k] writes into dests_[k].
  std::span<const FormatArg> Args() const { return args_; }

  // Destinations are separated by '|', so "d d" after reading "1,2" renders as "1|2".
  std::string Render() const {
    std::string out;
    for (std::size_t k = 0; k < dests_.size(); ++k) {
      if (k > 0) out += '|';
      out += RenderOne(dests_[k]);
    }
    return out;
  }

 private:
  // One record serves every code; code selects which member is live, and element does the same for
  // the bracketed array codes.
  struct Dest {
    char code = 0;
    char element = 0;
    std::int32_t i = 99;
    std::int16_t h = 99;
    std::uint8_t b = 99;
    std::int64_t I = 99;
    float f = 99;
    double d = 99;
    std::vector<char> chars;
    std::string s = "old";
    BSTR bstr = nullptr;
    SAFEARRAY* array = nullptr;
    std::vector<std::int32_t> ints;
    std::vector<std::int16_t> shorts;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> longs;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<BSTR> bstrs;
    std::vector<std::vector<char>> buffers;
    std::vector<char*> pointers;
  };

  void Add(std::string_view code) {
    dests_.emplace_back();
    Dest& d = dests_.back();
    d.code = code[0];
    switch (code[0]) {
      case 'i': args_.emplace_back(&d.i); break;
      case 'h': args_.emplace_back(&d.h); break;
      case 'b': args_.emplace_back(&d.b); break;
      case 'I': args_.emplace_back(&d.I); break;
      case 'f': args_.emplace_back(&d.f); break;
      case 'd': args_.emplace_back(&d.d); break;
      case 's': args_.emplace_back(&d.s); break;
      case 'B': args_.emplace_back(&d.bstr); break;
      case 'A': args_.emplace_back(&d.array); break;
      case '0': args_.emplace_back(nullptr); break;
      case '#':
        // The count pointer starts out holding V, so "#64" gives the scan 64, and whatever the
        // scan stores is rendered like an int.
        d.i = Number(code.substr(1));
        args_.emplace_back(&d.i);
        break;
      case 'c':
        d.chars.assign(static_cast<std::size_t>(Number(code.substr(1))), '\0');
        // Copies "old" with its terminator, but never more than the buffer holds: "c2" holds "ol"
        // without a NUL, which Render bounds with strnlen.
        std::memcpy(d.chars.data(), "old", std::min<std::size_t>(4, d.chars.size()));
        args_.push_back(FormatArg::OutChars(d.chars.data(), d.chars.size()));
        break;
      // Any other code is read as "[tN]": code[1] is the element type and the digits lie between
      // index 2 and the closing bracket, so "[i3]" takes substr(2, 1) = "3".
      default: AddArray(d, code[1], static_cast<std::size_t>(Number(code.substr(2, code.size() - 3)))); break;
    }
  }

  // Each vector is sized once and never resized, so the span handed to the scan stays valid. Any
  // element letter not listed, 'c' included, makes n buffers of 16 bytes, each starting as "old",
  // and the scan receives their pointers.
  void AddArray(Dest& d, char element, std::size_t n) {
    d.element = element;
    switch (element) {
      case 'i': d.ints.assign(n, 99), args_.emplace_back(std::span<std::int32_t>(d.ints)); break;
      case 'h': d.shorts.assign(n, 99), args_.emplace_back(std::span<std::int16_t>(d.shorts)); break;
      case 'b': d.bytes.assign(n, 99), args_.emplace_back(std::span<std::uint8_t>(d.bytes)); break;
      case 'I': d.longs.assign(n, 99), args_.emplace_back(std::span<std::int64_t>(d.longs)); break;
      case 'f': d.floats.assign(n, 99), args_.emplace_back(std::span<float>(d.floats)); break;
      case 'd': d.doubles.assign(n, 99), args_.emplace_back(std::span<double>(d.doubles)); break;
      case 's': d.strings.assign(n, "old"), args_.emplace_back(std::span<std::string>(d.strings)); break;
      case 'B': d.bstrs.assign(n, nullptr), args_.emplace_back(std::span<BSTR>(d.bstrs)); break;
      default:
        d.buffers.assign(n, std::vector<char>(16, '\0'));
        for (auto& buffer : d.buffers) {
          std::memcpy(buffer.data(), "old", 4);
          d.pointers.push_back(buffer.data());
        }
        args_.emplace_back(std::span<char*>(d.pointers));
        break;
    }
  }

  // The from_chars result is ignored, so text with no leading digits counts as 0: "cx" makes an
  // empty char buffer.
  static std::int32_t Number(std::string_view text) {
    std::int32_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  }

  template <class T>
  static std::string Join(const std::vector<T>& values) {
    std::string out;
    for (const T& v : values) {
      if (!out.empty()) out += ',';
      if constexpr (std::is_same_v<T, std::string>) {
        out += v;
      } else if constexpr (std::is_same_v<T, BSTR>) {
        out += v == nullptr ? "null" : com::Utf8FromBstr(v);
      } else if constexpr (std::is_same_v<T, std::vector<char>>) {
        out += v.data();
      } else {
        // BYTE values are widened to int before conversion; every other number type is passed
        // through unchanged.
        out += NumberText(static_cast<std::conditional_t<std::is_same_v<T, std::uint8_t>, int, T>>(v));
      }
    }
    return out;
  }

  // Only the first dimension is read, stepping cbElements bytes per element. The output is the vt
  // number, a colon, then the elements, so a VT_I4 array of 1 and 2 gives "vt3:1,2"; an unlisted
  // vt shows each element as "?".
  static std::string RenderArray(SAFEARRAY* psa) {
    if (psa == nullptr) return "null";
    const std::size_t n = psa->rgsabound[0].cElements;
    std::string out = "vt" + NumberText(static_cast<int>(psa->vt)) + ":";
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) out += ',';
      const char* p = static_cast<const char*>(psa->pvData) + k * psa->cbElements;
      switch (psa->vt) {
        case VT_UI1: out += NumberText(static_cast<int>(*reinterpret_cast<const std::uint8_t*>(p))); break;
        case VT_I2: out += NumberText(*reinterpret_cast<const std::int16_t*>(p)); break;
        case VT_I4: out += NumberText(*reinterpret_cast<const std::int32_t*>(p)); break;
        case VT_I8: out += NumberText(*reinterpret_cast<const std::int64_t*>(p)); break;
        case VT_R4: out += NumberText(*reinterpret_cast<const float*>(p)); break;
        case VT_R8: out += NumberText(*reinterpret_cast<const double*>(p)); break;
        case VT_BSTR: out += com::Utf8FromBstr(*reinterpret_cast<const BSTR*>(p)); break;
        default: out += "?"; break;
      }
    }
    return out;
  }

  static std::string RenderOne(const Dest& d) {
    switch (d.code) {
      case 'i':
      case '#': return NumberText(d.i);
      case 'h': return NumberText(d.h);
      case 'b': return NumberText(static_cast<int>(d.b));
      case 'I': return NumberText(d.I);
      case 'f': return NumberText(d.f);
      case 'd': return NumberText(d.d);
      case 's': return d.s;
      case 'B': return d.bstr == nullptr ? "null" : com::Utf8FromBstr(d.bstr);
      case 'A': return RenderArray(d.array);
      case '0': return "0";
      // Stops at the first NUL or at the buffer end, whichever comes first.
      case 'c': return std::string(d.chars.data(), strnlen(d.chars.data(), d.chars.size()));
      default:
        switch (d.element) {
          case 'i': return Join(d.ints);
          case 'h': return Join(d.shorts);
          case 'b': return Join(d.bytes);
          case 'I': return Join(d.longs);
          case 'f': return Join(d.floats);
          case 'd': return Join(d.doubles);
          case 's': return Join(d.strings);
          case 'B': return Join(d.bstrs);
          default: return Join(d.buffers);
        }
    }
  }

  // emplace_back on a deque never moves the elements already stored, so the pointers Add put into
  // args_ survive later additions; a vector could reallocate and leave them dangling.
  std::deque<Dest> dests_;  // stable addresses
  std::vector<FormatArg> args_;
};

}  // namespace halvx::io::testing
