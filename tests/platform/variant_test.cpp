// VARIANT: init, clear, copy (deep), by-reference reads, the type changes, and the wrapper.
#include "halvx/com/variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include "halvx/com/com_ptr.h"
#include "test_objects.h"

namespace halvx::com {
namespace {

using test::CFooBar;
using test::g_fooBarDestroyed;
using test::IFoo;
using test::RefCount;

// Builds the text used in failure messages: "vt=" and the type number, then the string in quotes
// for a BSTR, or else the value turned into text by VariantChangeType when that conversion
// succeeds. A value with no text form shows only its type number.
std::string Describe(const VARIANT& v) {
  Variant text;
  std::string s = "vt=" + std::to_string(v.vt);
  if (v.vt == VT_BSTR) return s + " \"" + Utf8FromBstr(v.bstrVal) + "\"";
  if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR))) s += " " + Utf8FromBstr(text.bstrVal);
  return s;
}

// Same type and value (BSTRs by content, reals exactly or both NaN).
bool SameValue(const VARIANT& a, const VARIANT& b) {
  // Different types never count as equal, even when the stored bits match, so an I4 42 is not the
  // same as a UI4 42.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    // Content alone would make a null BSTR equal to an allocated empty one, so nullness is
    // compared as well; a copy that allocates an empty string in place of a null one fails here.
    case VT_BSTR: return BstrView(a.bstrVal) == BstrView(b.bstrVal) && (a.bstrVal == nullptr) == (b.bstrVal == nullptr);
    // NaN never compares equal to itself, so two NaNs are accepted explicitly; exact comparison is
    // otherwise intended, since conversions must yield the exact expected value.
    case VT_R4: return a.fltVal == b.fltVal || (std::isnan(a.fltVal) && std::isnan(b.fltVal));
    case VT_R8:
    // A DATE is held in the same double as R8, so it is compared in the same way.
    case VT_DATE: return a.dblVal == b.dblVal || (std::isnan(a.dblVal) && std::isnan(b.dblVal));
    case VT_I1:
    // I1 and UI1 share one byte, so comparing bVal covers the signed case too.
    case VT_UI1: return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    // VARIANT_BOOL is a 16-bit value, so it is compared with the two-byte integers; true is
    // expected as all sixteen bits set.
    case VT_BOOL: return a.uiVal == b.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    // Every 32-bit type, including the HRESULT of VT_ERROR, is compared through the unsigned
    // 32-bit field.
    case VT_ERROR: return a.ulVal == b.ulVal;
    // The remaining types (I8, UI8, and pointer-holding types such as interfaces or arrays) are
    // compared by all 64 bits, so arrays and interfaces match only when they are the same object.
    default: return a.ullVal == b.ullVal;
  }
}

TEST(Variant, InitAndClearOfPlainValues) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = 5;
  // VariantInit only marks the variant empty and frees nothing, which is harmless here because an
  // I4 owns nothing.
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_R8;
  v.dblVal = 1.5;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // A null pointer is rejected with E_INVALIDARG rather than dereferenced.
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, ClearFreesWhatItOwns) {
  // BSTR and array: ASan reports a leak if they are not freed.
  VARIANT s;
  VariantInit(&s);
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocString(u"owned");
  EXPECT_EQ(VariantClear(&s), S_OK);
  EXPECT_EQ(s.vt, VT_EMPTY);

  VARIANT a;
  VariantInit(&a);
  a.vt = VT_ARRAY | VT_BSTR;
  // A two-element vector with lower bound 0; only element 0 gets a string, so the clear must also
  // cope with an element that was never set.
  a.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  const LONG i = 0;
  Bstr el("element");
  SafeArrayPutElement(a.parray, &i, el.Get());
  EXPECT_EQ(VariantClear(&a), S_OK);

  // Interfaces are released.
  const int destroyed = g_fooBarDestroyed.load();
  VARIANT u;
  VariantInit(&u);
  // CreateObject writes the new interface straight into punkVal; vt is set only afterwards, so a
  // failed creation would not leave a variant that claims an interface.
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IUnknown>(), reinterpret_cast<void**>(&u.punkVal)), S_OK);
  u.vt = VT_UNKNOWN;
  EXPECT_EQ(VariantClear(&u), S_OK);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);

  VARIANT n;
  VariantInit(&n);
  n.vt = VT_UNKNOWN;  // a null interface is fine
  EXPECT_EQ(VariantClear(&n), S_OK);
}

// While the array is locked, the clear must fail and leave both vt and parray in place so that the
// array remains owned; unlocking first and clearing again is what frees it.
TEST(Variant, ClearOfALockedArrayFailsAndKeepsIt) {
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_ARRAY | VT_I4;
  a.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  SafeArrayLock(a.parray);
  EXPECT_EQ(VariantClear(&a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(a.vt, VT_ARRAY | VT_I4);
  SafeArrayUnlock(a.parray);
  EXPECT_EQ(VariantClear(&a), S_OK);
}

// A by-reference variant points at storage it does not own, so clearing it must only reset the
// variant; the caller frees the string itself afterwards.
TEST(Variant, ByReferenceOwnsNothing) {
  BSTR text = SysAllocString(u"not yours");
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | VT_BSTR;
  r.pbstrVal = &text;
  EXPECT_EQ(VariantClear(&r), S_OK);
  EXPECT_EQ(BstrView(text), u"not yours");  // still alive (ASan would flag a use after free)
  SysFreeString(text);
}

// Each entry is a type the implementation refuses: unsupported base types, an unassigned number,
// flag combinations it does not accept, and a bare VT_VARIANT that is valid only by reference.
TEST(Variant, UnknownTypesAreBadVarTypes) {
  const VARTYPE bad[] = {VT_CY,
                         VT_DECIMAL,
                         VT_RECORD,
                         15,
                         0x0FFF,
                         static_cast<VARTYPE>(VT_VECTOR | VT_I4),
                         static_cast<VARTYPE>(VT_ARRAY | VT_EMPTY),
                         static_cast<VARTYPE>(VT_BYREF | VT_NULL),
                         VT_VARIANT};
  for (VARTYPE vt : bad) {
    SCOPED_TRACE(vt);
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    // A refused clear must leave the type unchanged, so the caller still knows what the variant
    // holds.
    EXPECT_EQ(v.vt, vt);
    VARIANT d;
    VariantInit(&d);
    EXPECT_EQ(VariantCopy(&d, &v), DISP_E_BADVARTYPE);
    // A refused copy must leave the destination empty, not half-written.
    EXPECT_EQ(d.vt, VT_EMPTY);
  }
}

TEST(Variant, CopyIsDeep) {
  Variant text("copy me");
  Variant c;
  ASSERT_EQ(VariantCopy(&c, &text), S_OK);
  EXPECT_EQ(c.vt, VT_BSTR);
  // A deep copy allocates its own BSTR, so the two pointers differ and each variant frees its own.
  EXPECT_NE(c.bstrVal, text.bstrVal);
  EXPECT_EQ(Utf8FromBstr(c.bstrVal), "copy me");

  // The old content of the destination is freed first (ASan: no leak).
  Variant number(7);
  // c still holds the copied BSTR here, so this copy must free it before storing the integer.
  ASSERT_EQ(VariantCopy(&c, &number), S_OK);
  EXPECT_EQ(c.vt, VT_I4);
  EXPECT_EQ(c.lVal, 7);

  // A null BSTR stays null; embedded NULs survive.
  VARIANT nullText;
  VariantInit(&nullText);
  nullText.vt = VT_BSTR;
  // A null BSTR is copied as null instead of being allocated as an empty string; SameValue relies
  // on that difference.
  ASSERT_EQ(VariantCopy(&c, &nullText), S_OK);
  EXPECT_EQ(c.bstrVal, nullptr);
  // The explicit length 3 keeps the embedded NUL in the string, and SysStringLen of 3 shows that
  // the copy kept the stored length instead of stopping at the NUL.
  Variant nul(std::u16string_view(u"a\0b", 3));
  ASSERT_EQ(VariantCopy(&c, &nul), S_OK);
  EXPECT_EQ(SysStringLen(c.bstrVal), 3u);

  // FromArray takes ownership of the new array, so arr frees it and the test has no separate
  // destroy.
  Variant arr = Variant::FromArray(SafeArrayCreateVector(VT_R8, 0, 3));
  ASSERT_EQ(VariantCopy(&c, &arr), S_OK);
  EXPECT_EQ(c.vt, VT_ARRAY | VT_R8);
  EXPECT_NE(c.parray, arr.parray);
  EXPECT_EQ(SafeArrayGetElementCount(c.parray), 3u);

  // Source and destination are the same variant, so the copy must not clear the destination before
  // it has read the source.
  EXPECT_EQ(VariantCopy(&c, &c), S_OK);  // self-copy keeps the value
  EXPECT_EQ(c.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(VariantCopy(nullptr, &c), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(&c, nullptr), E_INVALIDARG);
}

// The reference counts follow one object: 1 held by foo, +1 for a, +1 for the copy b, no change
// for the move because ownership passes from b to moved, and back to 1 when a and moved leave the
// block.
TEST(Variant, CopyCountsInterfaces) {
  ComPtr<IFoo> foo;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  {
    Variant a(static_cast<IUnknown*>(foo.Get()));
    EXPECT_EQ(RefCount(foo.Get()), 2u);
    Variant b = a;
    EXPECT_EQ(RefCount(foo.Get()), 3u);
    Variant moved = std::move(b);
    EXPECT_EQ(RefCount(foo.Get()), 3u);
    EXPECT_EQ(b.vt, VT_EMPTY);  // NOLINT: moved-from is empty by contract
  }
  EXPECT_EQ(RefCount(foo.Get()), 1u);
}

// VariantCopy copies a by-reference variant shallowly, as the same pointer; VariantCopyInd follows
// the reference and copies the value it points at.
TEST(Variant, CopyOfByReferenceCopiesThePointerAndCopyIndTheValue) {
  LONG target = 41;
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | VT_I4;
  r.plVal = &target;
  Variant c;
  ASSERT_EQ(VariantCopy(&c, &r), S_OK);
  EXPECT_EQ(c.vt, VT_BYREF | VT_I4);
  EXPECT_EQ(c.plVal, &target);

  // c still holds the by-reference copy, which owns nothing, so replacing it frees nothing.
  ASSERT_EQ(VariantCopyInd(&c, &r), S_OK);
  EXPECT_EQ(c.vt, VT_I4);
  EXPECT_EQ(c.lVal, 41);

  BSTR text = SysAllocString(u"pointed");
  r.vt = VT_BYREF | VT_BSTR;
  r.pbstrVal = &text;
  // The pointed-to BSTR is duplicated, so c keeps its own string after text is freed below.
  ASSERT_EQ(VariantCopyInd(&c, &r), S_OK);
  EXPECT_EQ(c.vt, VT_BSTR);
  EXPECT_NE(c.bstrVal, text);
  EXPECT_EQ(BstrView(c.bstrVal), u"pointed");
  SysFreeString(text);

  Variant inner(2.5);
  r.vt = VT_BYREF | VT_VARIANT;
  r.pvarVal = &inner;
  // Through a VT_VARIANT reference the inner variant's value is copied, giving R8 2.5 and not a
  // variant that refers to a variant.
  ASSERT_EQ(VariantCopyInd(&c, &r), S_OK);
  EXPECT_EQ(c.vt, VT_R8);
  EXPECT_EQ(c.dblVal, 2.5);

  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 4);
  r.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  r.pparray = &psa;
  // The pointed-to array is deep-copied into a new array, which is why psa can be destroyed
  // separately afterwards.
  ASSERT_EQ(VariantCopyInd(&c, &r), S_OK);
  EXPECT_EQ(c.vt, VT_ARRAY | VT_UI1);
  EXPECT_NE(c.parray, psa);
  SafeArrayDestroy(psa);

  r.vt = VT_BYREF | VT_I4;
  r.plVal = nullptr;
  // A by-reference variant with a null pointer has nothing to read, so it is refused and c is not
  // written.
  EXPECT_EQ(VariantCopyInd(&c, &r), E_INVALIDARG);

  // In place: the by-reference variant becomes the value.
  r.vt = VT_BYREF | VT_I4;
  r.plVal = &target;
  // Source and destination are the same variant: the target is read through plVal before the
  // variant is overwritten, which turns r into a plain I4 41.
  ASSERT_EQ(VariantCopyInd(&r, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 41);
}

// ---- Type changes ----------------------------------------------------------------------

struct ChangeRow {
  // Shown through SCOPED_TRACE so a failure names the row.
  const char* label;
  Variant from;
  VARTYPE to;
  HRESULT hr;
  Variant expect;  // ignored unless hr is S_OK
};

Variant Bool(bool b) { return Variant(b); }
Variant Text(const char* s) { return Variant(s); }
// Writes bits into the field that matches vt, after zeroing all 64 bits, so the bytes the type
// does not use are zero; for example, Typed(VT_INT, -5) stores -5 in lVal, and any type not listed
// takes the full 64 bits.
Variant Typed(VARTYPE vt, LONGLONG bits) {
  Variant v;
  v.vt = vt;
  v.llVal = 0;
  switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(bits); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(bits); break;
    case VT_I2: v.iVal = static_cast<SHORT>(bits); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(bits); break;
    case VT_I4:
    case VT_INT:
    case VT_ERROR: v.lVal = static_cast<LONG>(bits); break;
    case VT_UI4:
    case VT_UINT: v.ulVal = static_cast<ULONG>(bits); break;
    default: v.llVal = bits; break;
  }
  return v;
}
Variant Empty() { return Variant(); }
// VT_NULL carries no value, so only the type is set.
Variant Null() {
  Variant v;
  v.vt = VT_NULL;
  return v;
}
// DATE is stored as a double in the date field; SameValue compares it through dblVal.
Variant Date(double d) {
  Variant v;
  v.vt = VT_DATE;
  v.date = d;
  return v;
}

// Each row converts into a fresh empty variant, so a failure can be checked to have left it
// VT_EMPTY.
void RunRows(const std::vector<ChangeRow>& rows) {
  for (const ChangeRow& row : rows) {
    SCOPED_TRACE(row.label);
    Variant out;
    const HRESULT hr = VariantChangeType(&out, &row.from, 0, row.to);
    EXPECT_EQ(hr, row.hr) << "from " << Describe(row.from) << " to vt " << row.to;
    // The values are compared only when both the expected and the actual result are success, since
    // a failed or unexpected result has no value to compare.
    if (row.hr == S_OK && hr == S_OK) {
      EXPECT_TRUE(SameValue(out, row.expect)) << "got " << Describe(out) << ", expected " << Describe(row.expect);
    }
    if (FAILED(hr)) {
      EXPECT_EQ(out.vt, VT_EMPTY) << "a failed change leaves the destination alone";
    }
  }
}

TEST(VariantChangeType, NumbersToNumbers) {
  constexpr LONGLONG i64min = std::numeric_limits<LONGLONG>::min();
  constexpr LONGLONG i64max = std::numeric_limits<LONGLONG>::max();
  // An infinity converted to R4 stays infinite, but a finite 1e39 overflows because no finite
  // float holds it.
  RunRows({
      {"I4 to R8", Variant(-7), VT_R8, S_OK, Variant(-7.0)},
      {"I4 to I2", Variant(1234), VT_I2, S_OK, Variant(std::int16_t{1234})},
      {"I4 to I2 overflow", Variant(40000), VT_I2, DISP_E_OVERFLOW, {}},
      {"I4 255 to UI1", Variant(255), VT_UI1, S_OK, Variant(std::uint8_t{255})},
      {"I4 256 to UI1", Variant(256), VT_UI1, DISP_E_OVERFLOW, {}},
      {"I4 -1 to UI1", Variant(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {"I4 -1 to UI4", Variant(-1), VT_UI4, DISP_E_OVERFLOW, {}},
      {"I4 -128 to I1", Variant(-128), VT_I1, S_OK, Variant(std::int8_t{-128})},
      {"I4 -129 to I1", Variant(-129), VT_I1, DISP_E_OVERFLOW, {}},
      {"I2 to UI2", Variant(std::int16_t{7}), VT_UI2, S_OK, Variant(std::uint16_t{7})},
      {"UI2 max to I2", Variant(std::uint16_t{65535}), VT_I2, DISP_E_OVERFLOW, {}},
      {"UI4 max to I4", Variant(std::uint32_t{0xFFFFFFFFu}), VT_I4, DISP_E_OVERFLOW, {}},
      {"UI4 max to I8", Variant(std::uint32_t{0xFFFFFFFFu}), VT_I8, S_OK, Variant(std::int64_t{0xFFFFFFFFll})},
      {"UI8 max to I8", Variant(std::numeric_limits<std::uint64_t>::max()), VT_I8, DISP_E_OVERFLOW, {}},
      {"I8 min to UI8", Variant(std::int64_t{i64min}), VT_UI8, DISP_E_OVERFLOW, {}},
      {"I8 max to UI8", Variant(std::int64_t{i64max}), VT_UI8, S_OK, Variant(std::uint64_t{i64max})},
      {"I8 to INT", Variant(std::int64_t{-5}), VT_INT, S_OK, Typed(VT_INT, -5)},
      {"UINT to UI4", Typed(VT_UINT, 9), VT_UI4, S_OK, Variant(std::uint32_t{9})},
      {"R8 2.5 to I4 (half to even)", Variant(2.5), VT_I4, S_OK, Variant(2)},
      {"R8 3.5 to I4 (half to even)", Variant(3.5), VT_I4, S_OK, Variant(4)},
      {"R8 -2.5 to I4 (half to even)", Variant(-2.5), VT_I4, S_OK, Variant(-2)},
      {"R8 -3.5 to I4 (half to even)", Variant(-3.5), VT_I4, S_OK, Variant(-4)},
      {"R8 2.6 to I4", Variant(2.6), VT_I4, S_OK, Variant(3)},
      {"R8 -2.4 to I4", Variant(-2.4), VT_I4, S_OK, Variant(-2)},
      {"R8 255.4 to UI1", Variant(255.4), VT_UI1, S_OK, Variant(std::uint8_t{255})},
      {"R8 255.5 to UI1 (rounds to 256)", Variant(255.5), VT_UI1, DISP_E_OVERFLOW, {}},
      {"R8 -0.4 to UI1", Variant(-0.4), VT_UI1, S_OK, Variant(std::uint8_t{0})},
      {"R8 1e10 to I4", Variant(1e10), VT_I4, DISP_E_OVERFLOW, {}},
      {"R8 2^31-1 to I4", Variant(2147483647.0), VT_I4, S_OK, Variant(2147483647)},
      {"R8 2^31 to I4", Variant(2147483648.0), VT_I4, DISP_E_OVERFLOW, {}},
      {"R8 -2^63 to I8", Variant(-9223372036854775808.0), VT_I8, S_OK, Variant(std::int64_t{i64min})},
      {"R8 2^63 to I8", Variant(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, {}},
      {"R8 2^64 to UI8", Variant(18446744073709551616.0), VT_UI8, DISP_E_OVERFLOW, {}},
      {"R8 NaN to I4", Variant(std::numeric_limits<double>::quiet_NaN()), VT_I4, DISP_E_OVERFLOW, {}},
      {"R8 inf to I8", Variant(std::numeric_limits<double>::infinity()), VT_I8, DISP_E_OVERFLOW, {}},
      {"R8 to R4", Variant(0.5), VT_R4, S_OK, Variant(0.5f)},
      {"R8 1e39 to R4", Variant(1e39), VT_R4, DISP_E_OVERFLOW, {}},
      {"R8 inf to R4", Variant(std::numeric_limits<double>::infinity()), VT_R4, S_OK,
       Variant(std::numeric_limits<float>::infinity())},
      {"R4 to R8", Variant(0.25f), VT_R8, S_OK, Variant(0.25)},
      {"R4 1.5 to I2", Variant(1.5f), VT_I2, S_OK, Variant(std::int16_t{2})},
      {"DATE to R8", Date(45000.25), VT_R8, S_OK, Variant(45000.25)},
      {"R8 to DATE", Variant(1.5), VT_DATE, S_OK, Date(1.5)},
      {"I4 to UI8", Variant(42), VT_UI8, S_OK, Variant(std::uint64_t{42})},
      {"UI8 big to R8", Variant(std::uint64_t{1} << 63), VT_R8, S_OK, Variant(9223372036854775808.0)},
  });
}

// True converts to -1, so unsigned targets receive all bits set (255 for UI1); any nonzero value,
// even 0.1 or 2^63, converts to true, and -0.0 counts as zero.
TEST(VariantChangeType, Booleans) {
  RunRows({
      {"true to I4", Bool(true), VT_I4, S_OK, Variant(-1)},
      {"false to I4", Bool(false), VT_I4, S_OK, Variant(0)},
      {"true to I2", Bool(true), VT_I2, S_OK, Variant(std::int16_t{-1})},
      {"true to UI1 (all bits)", Bool(true), VT_UI1, S_OK, Variant(std::uint8_t{255})},
      {"true to UI4 (all bits)", Bool(true), VT_UI4, S_OK, Variant(std::uint32_t{0xFFFFFFFFu})},
      {"true to R8", Bool(true), VT_R8, S_OK, Variant(-1.0)},
      {"false to R4", Bool(false), VT_R4, S_OK, Variant(0.0f)},
      {"true to text", Bool(true), VT_BSTR, S_OK, Text("True")},
      {"false to text", Bool(false), VT_BSTR, S_OK, Text("False")},
      {"I4 1 to bool", Variant(1), VT_BOOL, S_OK, Bool(true)},
      {"I4 -1 to bool", Variant(-1), VT_BOOL, S_OK, Bool(true)},
      {"I4 0 to bool", Variant(0), VT_BOOL, S_OK, Bool(false)},
      {"R8 0.1 to bool", Variant(0.1), VT_BOOL, S_OK, Bool(true)},
      {"R8 -0.0 to bool", Variant(-0.0), VT_BOOL, S_OK, Bool(false)},
      {"UI8 big to bool", Variant(std::uint64_t{1} << 63), VT_BOOL, S_OK, Bool(true)},
      {"bool VARIANT_BOOL 1 stays true", Variant::FromVariantBool(1), VT_I4, S_OK, Variant(-1)},
  });
}

TEST(VariantChangeType, TextToValues) {
  // Text to bool accepts true or false in any letter case, or else any number, where a nonzero
  // value, even 1e400, is true; "yes" and the empty string fail.
  RunRows({
      {"integer", Text("42"), VT_I4, S_OK, Variant(42)},
      {"blanks trimmed", Text(" \t42\r\n"), VT_I4, S_OK, Variant(42)},
      {"plus sign", Text("+7"), VT_I4, S_OK, Variant(7)},
      {"minus zero", Text("-0"), VT_I4, S_OK, Variant(0)},
      {"negative", Text("-123"), VT_I2, S_OK, Variant(std::int16_t{-123})},
      {"real to I4 half even", Text("12.5"), VT_I4, S_OK, Variant(12)},
      {"real to I4 half even up", Text("13.5"), VT_I4, S_OK, Variant(14)},
      {"exponent", Text("1e3"), VT_I4, S_OK, Variant(1000)},
      {"real", Text("12.5"), VT_R8, S_OK, Variant(12.5)},
      {"real leading point", Text(".5"), VT_R8, S_OK, Variant(0.5)},
      {"real negative exponent", Text("-2.5E-3"), VT_R8, S_OK, Variant(-0.0025)},
      {"integer text to R8", Text("7"), VT_R8, S_OK, Variant(7.0)},
      {"real to R4", Text("0.1"), VT_R4, S_OK, Variant(0.1f)},
      {"UI4 max", Text("4294967295"), VT_UI4, S_OK, Variant(std::uint32_t{0xFFFFFFFFu})},
      {"UI8 max", Text("18446744073709551615"), VT_UI8, S_OK, Variant(std::numeric_limits<std::uint64_t>::max())},
      {"I8 min", Text("-9223372036854775808"), VT_I8, S_OK, Variant(std::numeric_limits<std::int64_t>::min())},
      {"I8 min - 1", Text("-9223372036854775809"), VT_I8, DISP_E_OVERFLOW, {}},
      {"beyond 64 bits", Text("99999999999999999999999"), VT_UI8, DISP_E_OVERFLOW, {}},
      {"beyond 64 bits to R8", Text("99999999999999999999999"), VT_R8, S_OK, Variant(1e23)},
      {"I4 overflow", Text("99999999999"), VT_I4, DISP_E_OVERFLOW, {}},
      {"I1 overflow", Text("-129"), VT_I1, DISP_E_OVERFLOW, {}},
      {"UI1 negative", Text("-1"), VT_UI1, DISP_E_OVERFLOW, {}},
      {"R8 overflow", Text("1e400"), VT_R8, DISP_E_OVERFLOW, {}},
      {"R8 underflow is zero", Text("1e-400"), VT_R8, S_OK, Variant(0.0)},
      {"R4 overflow", Text("1e39"), VT_R4, DISP_E_OVERFLOW, {}},
      {"letters", Text("abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"trailing letters", Text("12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"inner blank", Text("1 2"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"empty", Text(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"blank only", Text("   "), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"comma decimal", Text("1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"hex", Text("0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"two signs", Text("--1"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"sign alone", Text("-"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"infinity", Text("inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"nan", Text("nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
      {"non-ASCII digit", Text("\xD9\xA1"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"true", Text("true"), VT_BOOL, S_OK, Bool(true)},
      {"TRUE padded", Text(" TRUE "), VT_BOOL, S_OK, Bool(true)},
      {"False", Text("False"), VT_BOOL, S_OK, Bool(false)},
      {"number 0 to bool", Text("0"), VT_BOOL, S_OK, Bool(false)},
      {"number 1 to bool", Text("1"), VT_BOOL, S_OK, Bool(true)},
      {"number -1 to bool", Text("-1"), VT_BOOL, S_OK, Bool(true)},
      {"real to bool", Text("0.5"), VT_BOOL, S_OK, Bool(true)},
      {"huge to bool", Text("1e400"), VT_BOOL, S_OK, Bool(true)},
      {"yes to bool", Text("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"empty to bool", Text(""), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {"true to I4 is not a number", Text("true"), VT_I4, DISP_E_TYPEMISMATCH, {}},
  });
}

// The expected texts show R8 written with 15 significant digits, so 0.1+0.2 prints as 0.3, R4 with
// 7, and an exponent form for large and small values (1e+20, 1.5e-07). An empty variant becomes
// the empty string.
TEST(VariantChangeType, ValuesToText) {
  RunRows({
      {"I4", Variant(42), VT_BSTR, S_OK, Text("42")},
      {"I4 negative", Variant(-2147483647 - 1), VT_BSTR, S_OK, Text("-2147483648")},
      {"I1", Variant(std::int8_t{-5}), VT_BSTR, S_OK, Text("-5")},
      {"UI1", Variant(std::uint8_t{200}), VT_BSTR, S_OK, Text("200")},
      {"UI8 max", Variant(std::numeric_limits<std::uint64_t>::max()), VT_BSTR, S_OK, Text("18446744073709551615")},
      {"I8 min", Variant(std::numeric_limits<std::int64_t>::min()), VT_BSTR, S_OK, Text("-9223372036854775808")},
      {"R8 12.5", Variant(12.5), VT_BSTR, S_OK, Text("12.5")},
      {"R8 0.1", Variant(0.1), VT_BSTR, S_OK, Text("0.1")},
      {"R8 integral", Variant(3.0), VT_BSTR, S_OK, Text("3")},
      {"R8 15 digits", Variant(1.0 / 3.0), VT_BSTR, S_OK, Text("0.333333333333333")},
      {"R8 0.1+0.2 at 15 digits", Variant(0.1 + 0.2), VT_BSTR, S_OK, Text("0.3")},
      {"R8 large", Variant(1e20), VT_BSTR, S_OK, Text("1e+20")},
      {"R8 small", Variant(1.5e-7), VT_BSTR, S_OK, Text("1.5e-07")},
      {"R4 0.1", Variant(0.1f), VT_BSTR, S_OK, Text("0.1")},
      {"R4 1/3", Variant(1.0f / 3.0f), VT_BSTR, S_OK, Text("0.3333333")},
      {"empty", Empty(), VT_BSTR, S_OK, Text("")},
  });
}

// Empty converts to zero or false, and anything converts to empty; null, error and array values
// convert only to their own type, and CY or by-reference targets are refused as bad types rather
// than as mismatches.
TEST(VariantChangeType, EmptyNullErrorsArraysAndInterfaces) {
  // Each row takes its own copy of arr through ChangeRow's Variant field, so arr is still usable
  // for the deep-copy check below.
  Variant arr = Variant::FromArray(SafeArrayCreateVector(VT_I4, 0, 2));
  RunRows({
      {"empty to I4", Empty(), VT_I4, S_OK, Variant(0)},
      {"empty to R8", Empty(), VT_R8, S_OK, Variant(0.0)},
      {"empty to bool", Empty(), VT_BOOL, S_OK, Bool(false)},
      {"anything to empty", Text("x"), VT_EMPTY, S_OK, Empty()},
      {"null to null", Null(), VT_NULL, S_OK, Null()},
      {"null to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"null to text", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {"I4 to null", Variant(1), VT_NULL, DISP_E_TYPEMISMATCH, {}},
      {"error to error", Typed(VT_ERROR, E_FAIL), VT_ERROR, S_OK, Typed(VT_ERROR, E_FAIL)},
      {"error to I4", Typed(VT_ERROR, E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"I4 to error", Variant(1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
      {"I4 to array", Variant(1), static_cast<VARTYPE>(VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH, {}},
      {"array to I4", arr, VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"array to other array", arr, static_cast<VARTYPE>(VT_ARRAY | VT_R8), DISP_E_TYPEMISMATCH, {}},
      {"text to unknown", Text("x"), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
      {"to CY", Variant(1), VT_CY, DISP_E_BADVARTYPE, {}},
      {"to by-reference", Variant(1), static_cast<VARTYPE>(VT_BYREF | VT_I4), DISP_E_BADVARTYPE, {}},
  });
  // An array to its own type is a deep copy.
  Variant out;
  ASSERT_EQ(VariantChangeType(&out, &arr, 0, static_cast<VARTYPE>(VT_ARRAY | VT_I4)), S_OK);
  EXPECT_EQ(out.vt, VT_ARRAY | VT_I4);
  EXPECT_NE(out.parray, arr.parray);

  ComPtr<IFoo> foo;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  Variant unk(static_cast<IUnknown*>(foo.Get()));
  Variant same;
  ASSERT_EQ(VariantChangeType(&same, &unk, 0, VT_UNKNOWN), S_OK);
  // The count is 3 because foo, unk and same each hold the object: changing an interface to its
  // own type adds a reference.
  EXPECT_EQ(RefCount(foo.Get()), 3u);
  Variant bad;
  EXPECT_EQ(VariantChangeType(&bad, &unk, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// Conversion reads through a reference: first a long, then a variant holding text "7", which is
// then parsed.
TEST(VariantChangeType, ReadsThroughReferences) {
  LONG five = 5;
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BYREF | VT_I4;
  r.plVal = &five;
  Variant out;
  ASSERT_EQ(VariantChangeType(&out, &r, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Utf8FromBstr(out.bstrVal), "5");

  Variant seven("7");
  r.vt = VT_BYREF | VT_VARIANT;
  r.pvarVal = &seven;
  ASSERT_EQ(VariantChangeType(&out, &r, 0, VT_I4), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 7);

  VARIANT loop;
  VariantInit(&loop);
  loop.vt = VT_BYREF | VT_VARIANT;
  // The reference is refused with E_INVALIDARG before any value is read.
  loop.pvarVal = &loop;  // a variant that refers to itself is refused, not followed forever
  EXPECT_EQ(VariantChangeType(&out, &loop, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, InPlaceAndFailuresLeaveTheDestination) {
  Variant v("3.25");
  // The conversion happens in place, so the original BSTR must be freed only after its text has
  // been parsed.
  ASSERT_EQ(v.ChangeType(VT_R8), S_OK);  // the BSTR is freed (ASan: no leak, no use after free)
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 3.25);
  ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
  EXPECT_EQ(Utf8FromBstr(v.bstrVal), "3.25");

  Variant keep("keep");
  Variant bad("abc");
  // The failed conversion must leave both the destination and the source as they were.
  EXPECT_EQ(VariantChangeType(&keep, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(keep.vt, VT_BSTR);
  EXPECT_EQ(Utf8FromBstr(keep.bstrVal), "keep");
  EXPECT_EQ(bad.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Utf8FromBstr(bad.bstrVal), "abc");

  // Either null argument is rejected with E_INVALIDARG.
  EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeType(&v, nullptr, 0, VT_I4), E_INVALIDARG);
}

// Text from one conversion must parse back to the identical value; each value listed has few
// enough significant digits for its text form to be exact.
TEST(VariantChangeType, TextRoundTripsForTheConfigurationStore) {
  const double values[] = {0.0, 1.0, -1.5, 12.5, 0.001, 123456789.125, 1e-5, 5e300};
  for (double d : values) {
    SCOPED_TRACE(d);
    Variant v(d);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    ASSERT_EQ(v.ChangeType(VT_R8), S_OK);
    EXPECT_EQ(v.dblVal, d);
  }
  // -2147483647 - 1 avoids the literal 2147483648, which does not fit in a 32-bit int.
  for (LONG i : {0, 1, -1, 2147483647, -2147483647 - 1}) {
    Variant v(i);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.lVal, i);
  }
  for (bool b : {true, false}) {
    Variant v(b);
    ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
    ASSERT_EQ(v.ChangeType(VT_BOOL), S_OK);
    EXPECT_EQ(v.boolVal, b ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

// Builds a comma-decimal locale in a temporary folder (none may be installed) and selects it.
class CommaLocale {
 public:
  // The folder is named after the process id so that parallel test runs do not share it.
  CommaLocale() {
    dir_ = std::filesystem::temp_directory_path() / ("halvx-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // localedef compiles the locale into the folder; its output is discarded because a failure
    // only means the test will skip.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // The compiled locale may exist even when localedef reports a warning status, so an existing
    // file also counts as success. LOCPATH points setlocale at the folder.
    if (std::system(cmd.c_str()) == 0 || std::filesystem::exists(dir_ / "de_DE.UTF-8")) {
      ::setenv("LOCPATH", dir_.c_str(), 1);
      active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // Falls back to a system-installed locale of that name when the private one could not be made.
    if (!active_) active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale() {
    // Restores the C numeric locale and LOCPATH so that later tests in the process parse and print
    // as before.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in a destructor.
    std::filesystem::remove_all(dir_, ec);
  }
  // A locale that loaded but does not use a comma decimal point would prove nothing, so the
  // decimal point is checked as well.
  bool Active() const { return active_ && std::localeconv()->decimal_point[0] == ','; }

 private:
  std::filesystem::path dir_;
  bool active_ = false;
};

// Under a comma-decimal locale, conversions must still print and accept a point and must reject a
// comma, so stored text does not depend on the process locale.
TEST(VariantChangeType, IndependentOfTheNumericLocale) {
  CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale could be made (localedef missing)";
  Variant v(12.5);
  ASSERT_EQ(v.ChangeType(VT_BSTR), S_OK);
  EXPECT_EQ(Utf8FromBstr(v.bstrVal), "12.5");
  Variant t("12.5");
  ASSERT_EQ(t.ChangeType(VT_R8), S_OK);
  EXPECT_EQ(t.dblVal, 12.5);
  Variant c("12,5");
  EXPECT_EQ(c.ChangeType(VT_R8), DISP_E_TYPEMISMATCH);
}

// ---- The wrapper -----------------------------------------------------------------------

TEST(VariantWrapper, TypedConstructorsPickTheType) {
  EXPECT_EQ(Variant().vt, VT_EMPTY);
  EXPECT_EQ(Variant(true).vt, VT_BOOL);
  EXPECT_EQ(Variant(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(Variant(false).boolVal, VARIANT_FALSE);
  EXPECT_EQ(Variant(std::int8_t{-1}).vt, VT_I1);
  EXPECT_EQ(Variant(std::uint8_t{1}).vt, VT_UI1);
  EXPECT_EQ(Variant(std::int16_t{1}).vt, VT_I2);
  EXPECT_EQ(Variant(std::uint16_t{1}).vt, VT_UI2);
  EXPECT_EQ(Variant(1).vt, VT_I4);
  EXPECT_EQ(Variant(1u).vt, VT_UI4);
  EXPECT_EQ(Variant(std::int64_t{1}).vt, VT_I8);
  EXPECT_EQ(Variant(std::uint64_t{1}).vt, VT_UI8);
  EXPECT_EQ(Variant(1.0f).vt, VT_R4);
  EXPECT_EQ(Variant(1.0).vt, VT_R8);
  EXPECT_EQ(Variant("text").vt, VT_BSTR);
  // A null const char* still gives a BSTR variant rather than an empty one.
  EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).vt, VT_BSTR);
  EXPECT_EQ(Variant(u"wide").vt, VT_BSTR);
  EXPECT_EQ(Variant(static_cast<IUnknown*>(nullptr)).vt, VT_UNKNOWN);
  EXPECT_EQ(Variant::FromVariantBool(VARIANT_TRUE).vt, VT_BOOL);
  EXPECT_EQ(Variant::FromVariantBool(VARIANT_FALSE).boolVal, VARIANT_FALSE);
  // A null array gives an empty variant, not an array variant with a null pointer.
  EXPECT_EQ(Variant::FromArray(nullptr).vt, VT_EMPTY);
  // UTF-8 input is converted to UTF-16, as the expected value shows.
  Variant utf8("\xC2\xB5V");
  EXPECT_EQ(BstrView(utf8.bstrVal), u"\u00B5V");
}

TEST(VariantWrapper, OwnershipTransfers) {
  Variant a("owned");
  VARIANT raw;
  // Detach hands the BSTR to raw and leaves a empty, so only raw owns it; Attach below moves it on
  // into b and empties raw in turn.
  a.Detach(&raw);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(raw.vt, VT_BSTR);
  Variant b;
  b.Attach(&raw);
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(Utf8FromBstr(b.bstrVal), "owned");

  // FromBstr takes ownership of the allocated string without copying it.
  Variant c = Variant::FromBstr(SysAllocString(u"taken"));
  EXPECT_EQ(BstrView(c.bstrVal), u"taken");
  c = b;  // copy assignment frees the old BSTR
  EXPECT_EQ(Utf8FromBstr(c.bstrVal), "owned");
  EXPECT_NE(c.bstrVal, b.bstrVal);
  c = std::move(b);
  EXPECT_EQ(b.vt, VT_EMPTY);  // NOLINT: moved-from is empty by contract
  // Receive clears c, freeing the copied BSTR, and returns c's own storage for an out parameter,
  // so writes through out show up in c.
  VARIANT* out = c.Receive();
  EXPECT_EQ(out->vt, VT_EMPTY);
  out->vt = VT_I4;
  out->lVal = 3;
  EXPECT_EQ(c.lVal, 3);
  // Clear leaves the wrapper empty, which IsEmpty confirms.
  EXPECT_EQ(c.Clear(), S_OK);
  EXPECT_TRUE(c.IsEmpty());
}

}  // namespace
}  // namespace halvx::com
