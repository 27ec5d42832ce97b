// VARIANT life cycle (init, clear, copy) and the type changes between numbers, booleans and text.
#include "halvx/com/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "halvx/com/dispatch.h"
#include "halvx/com/safearray.h"

// Assigning one VARIANT to another, as CopyInto and the public copy functions do, moves all 16
// bytes of tag and value at once.
static_assert(sizeof(VARIANT) == 16, "VARIANT is a 16-byte tagged union");

namespace {

// These are the base types that can be held in place, behind VT_BYREF or in a VT_ARRAY. VT_EMPTY,
// VT_NULL and VT_VARIANT are left to IsValidType, which accepts each of them only in some forms.
bool IsScalarType(VARTYPE t) {
  switch (t) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return true;
    default: return false;
  }
}

// Whether vt is a variant type this layer knows (plain, VT_ARRAY and/or VT_BYREF forms).
bool IsValidType(VARTYPE vt) {
  // Vector and reserved bits are refused outright, whatever the base type.
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  // In plain form EMPTY and NULL are accepted. VT_ARRAY|VT_NULL or VT_BYREF|VT_EMPTY fall through
  // to the next line and are refused there.
  if ((vt & (VT_ARRAY | VT_BYREF)) == 0) return base == VT_EMPTY || base == VT_NULL || IsScalarType(base);
  // With VT_ARRAY or VT_BYREF set, VT_VARIANT becomes a valid base (an array of variants, or a
  // pointer to one). A plain VT_VARIANT is refused by the line above.
  return IsScalarType(base) || base == VT_VARIANT;
}

bool IsInterface(VARTYPE t) { return t == VT_UNKNOWN || t == VT_DISPATCH; }

// The string is copied by byte length, not up to a terminator, so embedded nulls and odd byte
// counts survive. A null BSTR copies to null with S_OK, and only a failed allocation reports
// E_OUTOFMEMORY.
BSTR CopyBstr(BSTR s, HRESULT& hr) {
  hr = S_OK;
  if (!s) return nullptr;
  BSTR c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
  if (!c) hr = E_OUTOFMEMORY;
  return c;
}

// Deep copy of a valid src into dst, which holds nothing. dst is VT_EMPTY on failure.
[[nodiscard]] HRESULT CopyInto(VARIANT* dst, const VARIANT* src) {
  VariantInit(dst);
  // tmp starts as a bitwise copy, and only the owned member is replaced below, so the tag and all
  // other bits come across unchanged.
  VARIANT tmp = *src;
  HRESULT hr = S_OK;
  if (src->vt & VT_BYREF) {
    // Borrowed pointer: copied as is.
  } else if (src->vt & VT_ARRAY) {
    // SafeArrayCopy writes the new array into tmp.parray. On failure tmp is dropped and dst stays
    // empty.
    hr = SafeArrayCopy(src->parray, &tmp.parray);
  } else if (src->vt == VT_BSTR) {
    tmp.bstrVal = CopyBstr(src->bstrVal, hr);
  } else if (IsInterface(src->vt)) {
    // Interfaces are shared, not duplicated: the copy holds one more reference to the same object,
    // which VariantClear later releases.
    if (src->punkVal) src->punkVal->AddRef();
  }
  // dst is written only after every copy step succeeded, so no half-built value escapes.
  if (FAILED(hr)) return hr;
  *dst = tmp;
  return S_OK;
}

// The bytes a by-reference scalar points to: its array element size, 8 for the scalars an array
// does not take (the widest a VARIANT holds in place).
std::size_t ScalarSize(VARTYPE t) {
  // SafeArrayElementSize gives the byte count, for example 2 for VT_I2. A result of 0 falls back
  // to 8.
  const UINT size = halvx::com::SafeArrayElementSize(t);
  return size != 0 ? size : 8;
}

// A non-owning, non-by-reference view of src (by-reference values read through, one level of
// VT_BYREF | VT_VARIANT followed).
[[nodiscard]] HRESULT ReadThrough(const VARIANT* src, VARIANT& view, int depth = 0) {
  // Invalid tags are refused before any pointer is followed.
  if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
  if (!(src->vt & VT_BYREF)) {
    // When src is not by reference, the view is a bitwise alias of src. It owns nothing, so it
    // must not be cleared or outlive src.
    view = *src;
    return S_OK;
  }
  // A null reference pointer is refused rather than read.
  if (!src->byref) return E_INVALIDARG;
  const auto base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
  VariantInit(&view);
  // Only one variant-by-reference hop is allowed. VT_BYREF|VT_VARIANT pointing at VT_BYREF|VT_I4
  // reads the long, but pointing at another VT_BYREF|VT_VARIANT hits depth 1 and gives
  // E_INVALIDARG.
  if (base == VT_VARIANT) {
    if (depth > 0) return E_INVALIDARG;
    return ReadThrough(src->pvarVal, view, depth + 1);
  }
  // The view keeps the base type without VT_BYREF. An array, BSTR or interface is borrowed, not
  // copied or AddRef'd.
  view.vt = base;
  // Arrays, BSTRs and interfaces are dereferenced as pointers. Any other scalar copies only
  // ScalarSize bytes into llVal, which VariantInit zeroed, so a VT_BYREF|VT_UI1 gives a view whose
  // remaining seven bytes are zero.
  if (base & VT_ARRAY)
    view.parray = *src->pparray;
  else if (base == VT_BSTR)
    view.bstrVal = *src->pbstrVal;
  else if (IsInterface(base))
    view.punkVal = *src->ppunkVal;
  else
    std::memcpy(&view.llVal, src->byref, ScalarSize(base));
  return S_OK;
}

// ---- Type change ------------------------------------------------------------------------

struct Scalar {
  // Only the member matching kind is meaningful; for example, kUInt uses u alone. text borrows the
  // BSTR's characters, so a Scalar must not outlive the VARIANT it was read from.
  enum Kind { kEmpty, kInt, kUInt, kReal, kBool, kText } kind = kEmpty;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  bool b = false;
  std::u16string_view text;
  bool beyondInt64 = false;  // integer text too large for 64 bits, held as a (rounded) real
};

// Each numeric tag is widened to its 64-bit family: signed into i, unsigned into u, floats and
// dates into d. Any other tag is a type mismatch.
[[nodiscard]] HRESULT ToScalar(const VARIANT& v, Scalar& s) {
  switch (v.vt) {
    case VT_EMPTY: s.kind = Scalar::kEmpty; return S_OK;
    // cVal goes through signed char so that a stored 0xFF becomes -1 regardless of the signedness
    // of the character type.
    case VT_I1: s.kind = Scalar::kInt, s.i = static_cast<signed char>(v.cVal); return S_OK;
    case VT_I2: s.kind = Scalar::kInt, s.i = v.iVal; return S_OK;
    case VT_I4: s.kind = Scalar::kInt, s.i = v.lVal; return S_OK;
    case VT_INT: s.kind = Scalar::kInt, s.i = v.intVal; return S_OK;
    case VT_I8: s.kind = Scalar::kInt, s.i = v.llVal; return S_OK;
    case VT_UI1: s.kind = Scalar::kUInt, s.u = v.bVal; return S_OK;
    case VT_UI2: s.kind = Scalar::kUInt, s.u = v.uiVal; return S_OK;
    case VT_UI4: s.kind = Scalar::kUInt, s.u = v.ulVal; return S_OK;
    case VT_UINT: s.kind = Scalar::kUInt, s.u = v.uintVal; return S_OK;
    case VT_UI8: s.kind = Scalar::kUInt, s.u = v.ullVal; return S_OK;
    case VT_R4: s.kind = Scalar::kReal, s.d = v.fltVal; return S_OK;
    case VT_R8: s.kind = Scalar::kReal, s.d = v.dblVal; return S_OK;
    case VT_DATE: s.kind = Scalar::kReal, s.d = v.date; return S_OK;
    // Any non-zero boolVal counts as true, not only VARIANT_TRUE.
    case VT_BOOL: s.kind = Scalar::kBool, s.b = v.boolVal != VARIANT_FALSE; return S_OK;
    case VT_BSTR: s.kind = Scalar::kText, s.text = halvx::com::BstrView(v.bstrVal); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Only ASCII whitespace counts as blank; other Unicode spaces are kept by Trim.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

// Only ASCII capitals in a are folded, and b is not folded at all. b must therefore be given in
// lower case: "TRUE" matches "true", but nothing matches "True".
bool EqualsIgnoreCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

// Parses trimmed decimal text into an integer or a real; false when it is not a number.
// Overflow of a real sets overflow.
bool ParseNumber(std::u16string_view text, Scalar& out, bool& overflow) {
  overflow = false;
  text = Trim(text);
  // Blank text, or text over 400 characters, is not a number.
  if (text.empty() || text.size() > 400) return false;
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    // Any non-ASCII character, such as a full-width digit, makes the text not a number.
    if (c >= 0x80) return false;
    narrow.push_back(static_cast<char>(c));
  }
  std::string_view s = narrow;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits or a point must follow the sign: no "inf", "nan", hex or a second sign.
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return false;

  std::uint64_t mag = 0;
  // The whole rest is first tried as a plain unsigned integer. "+7" becomes kUInt 7, and "-42"
  // parses mag 42 and becomes kInt -42.
  auto [iend, iec] = std::from_chars(s.data(), s.data() + s.size(), mag);
  if (iec == std::errc() && iend == s.data() + s.size()) {
    if (!negative) {
      out.kind = Scalar::kUInt, out.u = mag;
      return true;
    }
    // The negative limit is one past INT64_MAX. mag 9223372036854775808 maps to INT64_MIN
    // directly, because negating it as an int64 would overflow.
    if (mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1U) {
      out.kind = Scalar::kInt;
      out.i = mag == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1U
                  ? std::numeric_limits<std::int64_t>::min()
                  : -static_cast<std::int64_t>(mag);
      return true;
    }
    // Integer text that does not fit falls through to the real parse but stays flagged, so
    // ToInteger later refuses it as an overflow for every integer target, VT_UI8 included.
    out.beyondInt64 = true;  // a negative beyond -2^63
  } else if (iec == std::errc::result_out_of_range && iend == s.data() + s.size()) {
    out.beyondInt64 = true;  // digits only, beyond 2^64 - 1
  }
  double d = 0;
  // The real parse runs on the text without its sign; the sign is applied at the end. It accepts
  // forms such as ".5" or "1e5", and any trailing character makes the text not a number.
  auto [dend, dec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (dend != s.data() + s.size()) return false;
  // "1e-400" becomes 0. "1e400" sets overflow and returns true with out's kind unset, so callers
  // must check overflow before using out.
  if (dec == std::errc::result_out_of_range) {
    // Tiny values underflow to zero; the others do not fit a double.
    const auto e = s.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') {
      d = 0;
    } else {
      overflow = true;
      return true;
    }
  } else if (dec != std::errc()) {
    return false;
  }
  out.kind = Scalar::kReal, out.d = negative ? -d : d;
  return true;
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5, floor is -3 with diff 0.5,
// and -3 is odd, so the result is -2.
double RoundHalfEven(double d) {
  const double f = std::floor(d);
  const double diff = d - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// This is the range of an integer target. max is unsigned so that UINT64_MAX fits, and min is 0
// for unsigned targets.
struct IntTarget {
  bool isSigned;
  std::int64_t min;
  std::uint64_t max;
};

// VT_INT and VT_UINT are taken as 32-bit. For a non-integer type it returns false and leaves t
// unchanged.
bool IntTargetOf(VARTYPE vt, IntTarget& t) {
  switch (vt) {
    case VT_I1: t = {true, INT8_MIN, INT8_MAX}; return true;
    case VT_I2: t = {true, INT16_MIN, INT16_MAX}; return true;
    case VT_I4:
    case VT_INT: t = {true, INT32_MIN, INT32_MAX}; return true;
    case VT_I8: t = {true, INT64_MIN, INT64_MAX}; return true;
    case VT_UI1: t = {false, 0, UINT8_MAX}; return true;
    case VT_UI2: t = {false, 0, UINT16_MAX}; return true;
    case VT_UI4:
    case VT_UINT: t = {false, 0, UINT32_MAX}; return true;
    case VT_UI8: t = {false, 0, UINT64_MAX}; return true;
    default: return false;
  }
}

// Signed targets store s and unsigned targets store u. ToInteger range-checks first, so the
// narrowing casts keep the value.
void StoreInt(VARIANT& v, VARTYPE vt, std::int64_t s, std::uint64_t u) {
  v.vt = vt;
  switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(static_cast<signed char>(s)); break;
    case VT_I2: v.iVal = static_cast<SHORT>(s); break;
    case VT_I4: v.lVal = static_cast<LONG>(s); break;
    case VT_INT: v.intVal = static_cast<INT>(s); break;
    case VT_I8: v.llVal = s; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(u); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(u); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(u); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(u); break;
    case VT_UI8: v.ullVal = u; break;
    default: break;
  }
}

[[nodiscard]] HRESULT ToInteger(const Scalar& s, VARTYPE vt, VARIANT& out) {
  IntTarget t{};
  // The result is not checked, because Convert calls this only after IntTargetOf succeeded for vt.
  IntTargetOf(vt, t);
  std::int64_t sv = 0;
  std::uint64_t uv = 0;
  switch (s.kind) {
    case Scalar::kEmpty: break;
    case Scalar::kBool:
      // For example, true gives 255 in VT_UI1 and 4294967295 in VT_UI4, while signed targets get
      // -1.
      if (s.b) sv = -1, uv = t.max;  // unsigned targets get all bits set
      break;
    case Scalar::kInt:
      if (t.isSigned) {
        // Signed maxima are at most INT64_MAX, so casting t.max keeps it. For example, kInt 200 to
        // VT_I1 overflows.
        if (s.i < t.min || s.i > static_cast<std::int64_t>(t.max)) return DISP_E_OVERFLOW;
        sv = s.i;
      } else {
        if (s.i < 0 || static_cast<std::uint64_t>(s.i) > t.max) return DISP_E_OVERFLOW;
        uv = static_cast<std::uint64_t>(s.i);
      }
      break;
    case Scalar::kUInt:
      // The value is compared as unsigned before being stored. For example, kUInt
      // 9223372036854775808 exceeds the VT_I8 maximum and overflows here.
      if (s.u > t.max) return DISP_E_OVERFLOW;
      sv = static_cast<std::int64_t>(s.u), uv = s.u;
      break;
    case Scalar::kReal: {
      // NaN and integer text beyond 64 bits overflow at once.
      if (std::isnan(s.d) || s.beyondInt64) return DISP_E_OVERFLOW;
      // Rounding is half to even, with the range compared in long double. 127.5 rounds to 128 and
      // overflows VT_I1, while 126.5 rounds to 126.
      const long double r = RoundHalfEven(s.d);
      if (r < static_cast<long double>(t.min) || r > static_cast<long double>(t.max)) return DISP_E_OVERFLOW;
      if (t.isSigned)
        sv = static_cast<std::int64_t>(r);
      else
        uv = static_cast<std::uint64_t>(r);
      break;
    }
    case Scalar::kText: return DISP_E_TYPEMISMATCH;  // parsed by the caller
  }
  StoreInt(out, vt, sv, uv);
  return S_OK;
}

[[nodiscard]] HRESULT ToReal(const Scalar& s, VARTYPE vt, VARIANT& out) {
  double d = 0;
  switch (s.kind) {
    case Scalar::kEmpty: break;
    // True converts to -1.0, matching the -1 used for integers.
    case Scalar::kBool: d = s.b ? -1.0 : 0.0; break;
    case Scalar::kInt: d = static_cast<double>(s.i); break;
    case Scalar::kUInt: d = static_cast<double>(s.u); break;
    case Scalar::kReal: d = s.d; break;
    case Scalar::kText: return DISP_E_TYPEMISMATCH;
  }
  // Only VT_R4 is range-checked: a finite 1e39 overflows, while infinities and NaN pass to the
  // float cast. VT_R8 and VT_DATE take any double.
  if (vt == VT_R4 && std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
  out.vt = vt;
  if (vt == VT_R4) {
    out.fltVal = static_cast<float>(d);
  } else if (vt == VT_DATE) {
    out.date = d;
  } else {
    out.dblVal = d;
  }
  return S_OK;
}

[[nodiscard]] HRESULT ToBool(const Scalar& s, VARIANT& out) {
  bool b = false;
  switch (s.kind) {
    case Scalar::kEmpty: break;
    case Scalar::kBool: b = s.b; break;
    case Scalar::kInt: b = s.i != 0; break;
    case Scalar::kUInt: b = s.u != 0; break;
    case Scalar::kReal: b = s.d != 0; break;
    case Scalar::kText: return DISP_E_TYPEMISMATCH;
  }
  out.vt = VT_BOOL;
  out.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

[[nodiscard]] HRESULT ToText(const Scalar& s, VARTYPE srcType, VARIANT& out) {
  char buf[64];
  std::string_view text;
  switch (s.kind) {
    case Scalar::kEmpty: break;
    case Scalar::kBool: text = s.b ? "True" : "False"; break;
    case Scalar::kInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, s.i);
      text = std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case Scalar::kUInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, s.u);
      text = std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case Scalar::kReal: {
      // Reals print in general format, with 7 significant digits when the source was VT_R4 and 15
      // otherwise. So 0.1f prints as "0.1" rather than its wider double expansion, and a VT_DATE
      // prints as its number.
      const int precision = srcType == VT_R4 ? 7 : 15;
      auto r = std::to_chars(buf, buf + sizeof buf, s.d, std::chars_format::general, precision);
      text = std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
      break;
    }
    case Scalar::kText: return DISP_E_TYPEMISMATCH;
  }
  BSTR b = halvx::com::BstrFromUtf8(text);
  if (!b) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = b;
  return S_OK;
}

// Converts a valid non-by-reference view to vt into out (which holds nothing).
[[nodiscard]] HRESULT Convert(const VARIANT& view, VARTYPE vt, VARIANT& out) {
  // Resetting out first means each early return below leaves it VT_EMPTY.
  VariantInit(&out);
  // Same type means a deep copy: a BSTR converted to BSTR gets its own string.
  if (view.vt == vt) return CopyInto(&out, &view);
  // Any valid source converts to VT_EMPTY, dropping its value.
  if (vt == VT_EMPTY) return S_OK;
  // NULL, arrays and error codes convert only to their own type (handled above) or to EMPTY.
  if (vt == VT_NULL || view.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  if ((vt & VT_ARRAY) || (view.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (vt == VT_ERROR || view.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (IsInterface(vt) || IsInterface(view.vt)) {
    // Between the two interface kinds only: a query for the other interface.
    if (!IsInterface(vt) || !IsInterface(view.vt)) return DISP_E_TYPEMISMATCH;
    // A null interface converts to a null of the other kind with S_OK.
    IUnknown* itf = nullptr;
    if (view.punkVal) {
      const IID& iid = vt == VT_DISPATCH ? IidOf<IDispatch>() : IidOf<IUnknown>();
      // The reference QueryInterface returns becomes out's to release. A missing interface is
      // reported as a type mismatch, and other failures pass through unchanged.
      const HRESULT hr = view.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&itf));
      if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
    }
    out.vt = vt;
    out.punkVal = itf;
    return S_OK;
  }

  Scalar s;
  // From here on the source is a number, a boolean, a date or text.
  HX_RETURN_IF_FAILED(ToScalar(view, s));
  // A BSTR source never reaches ToText, because the same-type case returned at the start.
  if (vt == VT_BSTR) return ToText(s, view.vt, out);
  if (s.kind == Scalar::kText) {
    // Only a boolean target accepts the words true and false, trimmed and in any case. " TRUE " to
    // VT_BOOL gives VARIANT_TRUE, while "true" to VT_I4 fails as not a number.
    if (vt == VT_BOOL) {
      const std::u16string_view t = Trim(s.text);
      if (EqualsIgnoreCase(t, "true")) {
        s.kind = Scalar::kBool, s.b = true;
        return ToBool(s, out);
      }
      if (EqualsIgnoreCase(t, "false")) {
        s.kind = Scalar::kBool, s.b = false;
        return ToBool(s, out);
      }
    }
    bool overflow = false;
    Scalar n;
    // Other text must parse as a number. "12.6" to VT_I2 parses as real 12.6 and rounds to 13,
    // while "abc" is a type mismatch.
    if (!ParseNumber(s.text, n, overflow)) return DISP_E_TYPEMISMATCH;
    if (overflow) {
      if (vt == VT_BOOL) {
        n.kind = Scalar::kBool, n.b = true;  // a huge number is still non-zero
      } else {
        return DISP_E_OVERFLOW;
      }
    }
    // The parsed number replaces the text and then takes the same path as a numeric source.
    s = n;
  }
  if (vt == VT_BOOL) return ToBool(s, out);
  if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) return ToReal(s, vt, out);
  IntTarget t{};
  if (IntTargetOf(vt, t)) return ToInteger(s, vt, out);
  return DISP_E_TYPEMISMATCH;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  // All 16 bytes are zeroed, not just the tag, so a partial write such as ReadThrough's memcpy
  // leaves the rest zero.
  std::memset(pvarg, 0, sizeof(VARIANT));
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!IsValidType(vt)) return DISP_E_BADVARTYPE;
  // By-reference values are borrowed, so they are only forgotten, never freed.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      // If destroying the array fails, the function returns at once and the variant still holds
      // its array.
      HX_RETURN_IF_FAILED(SafeArrayDestroy(pvarg->parray));
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (IsInterface(vt)) {
      // A null interface pointer is allowed and skipped.
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  // After a successful clear the variant is VT_EMPTY, so a second clear returns S_OK and frees
  // nothing.
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  // Copying a variant onto itself returns S_OK without touching it.
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  // The copy is made before dst is cleared, so a failed copy leaves dst as it was.
  HX_RETURN_IF_FAILED(CopyInto(&copy, pvargSrc));
  const HRESULT hr = VariantClear(pvargDest);
  // If dst cannot be cleared, the fresh copy is released and dst keeps its old value.
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

// Unlike VariantCopy, a by-reference source is read through, so a VT_BYREF|VT_BSTR source gives a
// VT_BSTR with its own new string.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  VARIANT view;
  HX_RETURN_IF_FAILED(ReadThrough(pvargSrc, view));
  VARIANT copy;
  // The copy is complete before pvarDest is cleared, so the source may be the destination.
  HX_RETURN_IF_FAILED(CopyInto(&copy, &view));
  const HRESULT hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

// wFlags is not read. VT_ARRAY|VT_I4 passes the type check, but Convert then refuses it unless the
// source has that same type.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT /*wFlags*/, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if ((vt & VT_BYREF) || !IsValidType(vt)) return DISP_E_BADVARTYPE;
  VARIANT view;
  // A by-reference source is converted from the value it points to.
  HX_RETURN_IF_FAILED(ReadThrough(pvarSrc, view));
  VARIANT result;
  HX_RETURN_IF_FAILED(Convert(view, vt, result));
  // The source may be the destination: it is cleared only now that the result no longer needs it.
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}
