// SAFEARRAY: creation per element type, bounds, element access, locking, redim, copy, ownership.
#include "halvx/com/safearray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "halvx/com/com_ptr.h"
#include "halvx/com/variant.h"
#include "test_objects.h"

namespace halvx::com {
namespace {

using test::CFooBar;
using test::g_fooBarDestroyed;
using test::IFoo;
using test::RefCount;

// Each row pairs a type with its element size and, for types whose elements the array owns, the
// feature flag that marks them. The created array's element size and SafeArrayElementSize must
// both match the row.
TEST(SafeArray, ElementTypesAndSizes) {
  struct Row {
    const char* label;
    VARTYPE vt;
    UINT size;
    USHORT feature;
  };
  const Row rows[] = {
      {"VT_UI1", VT_UI1, 1, 0},
      {"VT_I1", VT_I1, 1, 0},
      {"VT_I2", VT_I2, 2, 0},
      {"VT_UI2", VT_UI2, 2, 0},
      {"VT_BOOL", VT_BOOL, 2, 0},
      {"VT_I4", VT_I4, 4, 0},
      {"VT_UI4", VT_UI4, 4, 0},
      {"VT_INT", VT_INT, 4, 0},
      {"VT_UINT", VT_UINT, 4, 0},
      {"VT_ERROR", VT_ERROR, 4, 0},
      {"VT_R4", VT_R4, 4, 0},
      {"VT_I8", VT_I8, 8, 0},
      {"VT_UI8", VT_UI8, 8, 0},
      {"VT_R8", VT_R8, 8, 0},
      {"VT_DATE", VT_DATE, 8, 0},
      {"VT_BSTR", VT_BSTR, sizeof(BSTR), FADF_BSTR},
      {"VT_VARIANT", VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
      {"VT_UNKNOWN", VT_UNKNOWN, sizeof(IUnknown*), FADF_UNKNOWN},
      {"VT_DISPATCH", VT_DISPATCH, sizeof(IUnknown*), FADF_DISPATCH},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SafeArray sa(row.vt, 3);
    ASSERT_TRUE(sa);
    EXPECT_EQ(SafeArrayGetDim(sa.Get()), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(sa.Get()), row.size);
    EXPECT_EQ(SafeArrayElementSize(row.vt), row.size);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(sa.Get(), &vt), S_OK);
    EXPECT_EQ(vt, row.vt);
    // Every supported type is recorded with FADF_HAVEVARTYPE, whether or not it also carries an
    // ownership flag.
    EXPECT_TRUE(sa.Get()->fFeatures & FADF_HAVEVARTYPE);
    if (row.feature) {
      EXPECT_TRUE(sa.Get()->fFeatures & row.feature);
    }
    // A new array starts with no locks.
    EXPECT_EQ(sa.Get()->cLocks, 0u);
    EXPECT_EQ(sa.Count(), 3u);
  }
}

TEST(SafeArray, UnsupportedElementTypesAndShapesAreRefused) {
  // Unsupported types get no array and an element size of 0. VT_I4 with VT_ARRAY or VT_BYREF added
  // is refused too, even though plain VT_I4 is supported.
  const VARTYPE bad[] = {VT_EMPTY,
                         VT_NULL,
                         VT_CY,
                         VT_DECIMAL,
                         VT_RECORD,
                         VT_LPSTR,
                         0x7FF,
                         static_cast<VARTYPE>(VT_ARRAY | VT_I4),
                         static_cast<VARTYPE>(VT_BYREF | VT_I4)};
  for (VARTYPE vt : bad) {
    SCOPED_TRACE(vt);
    EXPECT_EQ(SafeArrayCreateVector(vt, 0, 4), nullptr);
    EXPECT_EQ(SafeArrayElementSize(vt), 0u);
  }
  const SAFEARRAYBOUND b{4, 0};
  // Zero dimensions and a null bounds pointer are both refused.
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
}

TEST(SafeArray, OverflowingSizesAreRefused) {
  // Three dimensions of 0xFFFFFFFF elements each overflow the element count, so creation fails
  // even for 1-byte elements.
  const SAFEARRAYBOUND huge[3] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, huge), nullptr);
  // A last index beyond LONG's range cannot be addressed.
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, std::numeric_limits<LONG>::max(), 2), nullptr);
  // With one element the last index equals the LONG maximum, which can still be addressed, so this
  // creation succeeds.
  SafeArray ok(SafeArrayCreateVector(VT_UI1, std::numeric_limits<LONG>::max(), 1));
  EXPECT_TRUE(ok);
}

TEST(SafeArray, NullArraysAreHandled) {
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
  EXPECT_EQ(SafeArrayGetElementCount(nullptr), 0u);
  LONG l = 0;
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &l), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &l), E_INVALIDARG);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
  void* p;
  EXPECT_EQ(SafeArrayAccessData(nullptr, &p), E_INVALIDARG);
  const LONG idx[1] = {0};
  int v = 0;
  EXPECT_EQ(SafeArrayGetElement(nullptr, idx, &v), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(nullptr, idx, &v), E_INVALIDARG);
  const SAFEARRAYBOUND b{1, 0};
  EXPECT_EQ(SafeArrayRedim(nullptr, &b), E_INVALIDARG);
  // copy is preset to a non-null value, so the test can see that copying a null array writes null
  // and still returns S_OK.
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(0x1);
  EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
  EXPECT_EQ(copy, nullptr);
}

TEST(SafeArray, VectorBoundsAndElements) {
  // Five elements starting at -2 give an upper bound of -2 + 5 - 1 = 2.
  SafeArray sa(SafeArrayCreateVector(VT_I4, -2, 5));
  ASSERT_TRUE(sa);
  LONG lo = 0, hi = 0;
  ASSERT_EQ(SafeArrayGetLBound(sa.Get(), 1, &lo), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(sa.Get(), 1, &hi), S_OK);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 2);
  // Dimensions are numbered from 1, so 0 and 2 are both out of range for a vector.
  EXPECT_EQ(SafeArrayGetLBound(sa.Get(), 0, &lo), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(sa.Get(), 2, &hi), DISP_E_BADINDEX);

  for (LONG i = -2; i <= 2; ++i) {
    const LONG value = i * 100;
    ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i, &value), S_OK);
  }
  for (LONG i = -2; i <= 2; ++i) {
    LONG value = 0;
    ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i, &value), S_OK);
    EXPECT_EQ(value, i * 100);
  }
  // The LONG extremes must be refused just like the near misses -3 and 3.
  for (LONG bad : {-3, 3, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()}) {
    LONG value = 7;
    EXPECT_EQ(SafeArrayGetElement(sa.Get(), &bad, &value), DISP_E_BADINDEX) << bad;
    EXPECT_EQ(SafeArrayPutElement(sa.Get(), &bad, &value), DISP_E_BADINDEX) << bad;
    void* p = nullptr;
    EXPECT_EQ(SafeArrayPtrOfIndex(sa.Get(), &bad, &p), DISP_E_BADINDEX) << bad;
  }
  // SafeArrayData indexes from zero whatever the lower bound is: data[0] is index -2, holding -2 *
  // 100 = -200, and data[4] is index 2.
  SafeArrayData<LONG> data(sa.Get());
  ASSERT_EQ(data.Result(), S_OK);
  ASSERT_EQ(data.Size(), 5u);
  EXPECT_EQ(data[0], -200);
  EXPECT_EQ(data[4], 200);
}

TEST(SafeArray, EmptyVector) {
  SafeArray sa(VT_UI1, 0);
  ASSERT_TRUE(sa);
  EXPECT_EQ(sa.Count(), 0u);
  LONG hi = 99;
  EXPECT_EQ(SafeArrayGetUBound(sa.Get(), 1, &hi), S_OK);
  // With zero elements the upper bound is the lower bound minus one: 0 - 1 = -1.
  EXPECT_EQ(hi, -1);
  void* p = nullptr;
  EXPECT_EQ(SafeArrayAccessData(sa.Get(), &p), S_OK);
  // Access still yields a non-null pointer for an empty array.
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(SafeArrayUnaccessData(sa.Get()), S_OK);
  const LONG idx = 0;
  BYTE b = 0;
  EXPECT_EQ(SafeArrayGetElement(sa.Get(), &idx, &b), DISP_E_BADINDEX);
}

TEST(SafeArray, MultiDimensionalLayoutHasTheFirstIndexFastest) {
  // A SAFEARRAYBOUND is {element count, lower bound}; the three dimensions give 2 * 3 * 4 = 24
  // elements.
  const SAFEARRAYBOUND bounds[3] = {{2, 1}, {3, -1}, {4, 10}};  // [1..2] x [-1..1] x [10..13]
  SafeArray sa(SafeArrayCreate(VT_I2, 3, bounds));
  ASSERT_TRUE(sa);
  EXPECT_EQ(SafeArrayGetDim(sa.Get()), 3u);
  EXPECT_EQ(sa.Count(), 24u);
  const LONG expectLo[3] = {1, -1, 10}, expectHi[3] = {2, 1, 13};
  for (UINT d = 1; d <= 3; ++d) {
    LONG lo = 0, hi = 0;
    ASSERT_EQ(SafeArrayGetLBound(sa.Get(), d, &lo), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(sa.Get(), d, &hi), S_OK);
    EXPECT_EQ(lo, expectLo[d - 1]) << d;
    EXPECT_EQ(hi, expectHi[d - 1]) << d;
    // SafeArrayBounds is read in dimension order: entry d - 1 holds dimension d.
    EXPECT_EQ(SafeArrayBounds(sa.Get())[d - 1].lLbound, expectLo[d - 1]);
  }
  // A null output pointer is reported as E_INVALIDARG before the out-of-range dimension 4 is
  // noticed.
  EXPECT_EQ(SafeArrayGetLBound(sa.Get(), 4, nullptr), E_INVALIDARG);
  LONG lo = 0;
  EXPECT_EQ(SafeArrayGetLBound(sa.Get(), 4, &lo), DISP_E_BADINDEX);

  for (LONG k = 10; k <= 13; ++k)
    for (LONG j = -1; j <= 1; ++j)
      for (LONG i = 1; i <= 2; ++i) {
        const LONG idx[3] = {i, j, k};
        // Each value encodes its indices: (2, 0, 12) stores 200 + 10 + 2 = 212.
        const SHORT v = static_cast<SHORT>(i * 100 + (j + 1) * 10 + (k - 10));
        ASSERT_EQ(SafeArrayPutElement(sa.Get(), idx, &v), S_OK);
      }
  SafeArrayData<SHORT> data(sa.Get());
  ASSERT_EQ(data.Size(), 24u);
  for (LONG k = 10; k <= 13; ++k)
    for (LONG j = -1; j <= 1; ++j)
      for (LONG i = 1; i <= 2; ++i) {
        // The first index moves fastest, so the strides are 1, 2 and 2 * 3 = 6, and (2, 0, 12)
        // sits at 1 + 2 + 12 = 15.
        const std::size_t at = static_cast<std::size_t>((i - 1) + 2 * (j + 1) + 6 * (k - 10));
        EXPECT_EQ(data[at], i * 100 + (j + 1) * 10 + (k - 10)) << i << "," << j << "," << k;
      }
  const LONG outside[3] = {1, 2, 10};  // second index past its upper bound
  SHORT v = 0;
  EXPECT_EQ(SafeArrayGetElement(sa.Get(), outside, &v), DISP_E_BADINDEX);
}

TEST(SafeArray, LockingPinsTheArray) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 2);
  ASSERT_NE(psa, nullptr);
  // Unlocking an array that holds no locks is an error, not a no-op.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  void* p = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &p), S_OK);
  // AccessData takes one lock and Lock takes a second, hence the cLocks of 2.
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(p, psa->pvData);
  // Destroy and Redim are refused while any lock is held.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  const SAFEARRAYBOUND b{4, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &b), DISP_E_ARRAYISLOCKED);
  // Element access still works on a locked array.
  const LONG i = 1;
  const double v = 2.5;
  EXPECT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
  EXPECT_EQ(static_cast<double*>(p)[1], 2.5);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  // The lock from AccessData remains, so Destroy is still refused until UnaccessData drops it.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, BstrElementsAreCopiedBothWays) {
  SafeArray sa(VT_BSTR, 3);
  Bstr text("ab\xC3\xA9");
  const LONG i0 = 0, i1 = 1, i2 = 2;
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i0, text.Get()), S_OK);  // pv is the BSTR itself
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i2, nullptr), S_OK);     // a null BSTR
  BSTR* slots = static_cast<BSTR*>(sa.Get()->pvData);
  // The stored element is a fresh copy with equal content, not the caller's BSTR.
  EXPECT_NE(slots[0], text.Get());
  EXPECT_EQ(BstrView(slots[0]), BstrView(text.Get()));
  EXPECT_EQ(slots[1], nullptr);  // untouched elements start null
  EXPECT_EQ(slots[2], nullptr);

  Bstr out;
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i0, out.Receive()), S_OK);
  // GetElement hands back yet another copy for the caller to own, not the stored pointer.
  EXPECT_NE(out.Get(), slots[0]);
  EXPECT_EQ(out.Utf8(), "ab\xC3\xA9");

  // Replacing frees the old element (ASan reports a leak otherwise).
  Bstr other("replacement");
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i0, other.Get()), S_OK);
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i0, out.Receive()), S_OK);
  EXPECT_EQ(out.Utf8(), "replacement");
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i1, out.Receive()), S_OK);
  EXPECT_EQ(out.Get(), nullptr);

  // Embedded NULs and odd byte lengths survive the copies.
  Bstr odd;
  odd.Attach(SysAllocStringByteLen("x\0y", 3));
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i1, odd.Get()), S_OK);
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i1, out.Receive()), S_OK);
  // The copy must keep the 3-byte length instead of stopping at the embedded NUL.
  EXPECT_EQ(SysStringByteLen(out.Get()), 3u);
}

TEST(SafeArray, VariantElementsAreDeepCopies) {
  SafeArray sa(VT_VARIANT, 2);
  Variant text("volts");
  const LONG i0 = 0, i1 = 1;
  // For VT_VARIANT, pv points to the VARIANT, unlike VT_BSTR, where pv is the BSTR itself.
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i0, &text), S_OK);
  auto* slots = static_cast<VARIANT*>(sa.Get()->pvData);
  EXPECT_EQ(slots[0].vt, VT_BSTR);
  // The string inside the stored variant is a copy, not the source's BSTR.
  EXPECT_NE(slots[0].bstrVal, text.bstrVal);
  EXPECT_EQ(slots[1].vt, VT_EMPTY);

  Variant out;
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i0, out.Receive()), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(Utf8FromBstr(out.bstrVal), "volts");
  EXPECT_NE(out.bstrVal, slots[0].bstrVal);

  // A variant holding an array, stored in an array: nested ownership is freed by the outer destroy.
  Variant nested = Variant::FromArray(SafeArrayCreateVector(VT_BSTR, 0, 2));
  const LONG n0 = 0;
  Bstr inner("inner");
  ASSERT_EQ(SafeArrayPutElement(nested.parray, &n0, inner.Get()), S_OK);
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i1, &nested), S_OK);
  // The array held by the variant is copied too, so each side frees its own.
  EXPECT_NE(slots[1].parray, nested.parray);
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i0, &nested), S_OK);  // replaces (frees) the BSTR variant
  EXPECT_EQ(slots[0].vt, VT_ARRAY | VT_BSTR);
}

TEST(SafeArray, InterfaceElementsAreCounted) {
  // The destruction counter is shared by all tests, so only the change from this snapshot is
  // checked.
  const int destroyed = g_fooBarDestroyed.load();
  ComPtr<IFoo> foo;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  {
    SafeArray sa(VT_UNKNOWN, 2);
    const LONG i0 = 0, i1 = 1;
    ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i0, static_cast<IUnknown*>(foo.Get())), S_OK);
    ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i1, static_cast<IUnknown*>(foo.Get())), S_OK);
    // Each stored interface adds a reference: 1 held by foo plus 2 in the array gives 3.
    EXPECT_EQ(RefCount(foo.Get()), 3u);
    IUnknown* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i0, &got), S_OK);
    EXPECT_EQ(got, static_cast<IUnknown*>(foo.Get()));
    // GetElement adds a reference for the caller, which is released on the next line.
    EXPECT_EQ(RefCount(foo.Get()), 4u);
    got->Release();
    ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i1, nullptr), S_OK);  // releases the old element
    // Storing null at index 1 releases that slot's reference: 3 - 1 = 2.
    EXPECT_EQ(RefCount(foo.Get()), 2u);

    SafeArray copy;
    ASSERT_EQ(SafeArrayCopy(sa.Get(), copy.Receive()), S_OK);
    // The copy adds its own reference for the one non-null element: 2 + 1 = 3.
    EXPECT_EQ(RefCount(foo.Get()), 3u);
  }
  // Both arrays are destroyed when the block ends, dropping the 2 references they held.
  EXPECT_EQ(RefCount(foo.Get()), 1u);
  foo.Reset();
  // Only foo's reference remained, so Reset destroys the object exactly once.
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
}

TEST(SafeArray, RedimGrowsZeroFilledAndShrinksFreeing) {
  SafeArray sa(VT_BSTR, 2, 1);  // [1..2]
  const LONG i1 = 1, i2 = 2;
  Bstr a("a"), b("b");
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i1, a.Get()), S_OK);
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i2, b.Get()), S_OK);

  const SAFEARRAYBOUND grow{5, 1};
  // {5, 1} keeps the lower bound 1 and grows the array to indices 1..5; the old elements keep
  // their values and the new ones start null.
  ASSERT_EQ(SafeArrayRedim(sa.Get(), &grow), S_OK);
  EXPECT_EQ(sa.Count(), 5u);
  Bstr out;
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i2, out.Receive()), S_OK);
  EXPECT_EQ(out.Utf8(), "b");
  for (LONG i = 3; i <= 5; ++i) {
    ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i, out.Receive()), S_OK);
    EXPECT_EQ(out.Get(), nullptr) << i;
  }
  const LONG i5 = 5;
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), &i5, a.Get()), S_OK);

  // Shrinking drops (and frees) elements 2..5; ASan would report the lost BSTRs.
  const SAFEARRAYBOUND shrink{1, 1};
  // {1, 1} leaves only index 1.
  ASSERT_EQ(SafeArrayRedim(sa.Get(), &shrink), S_OK);
  EXPECT_EQ(sa.Count(), 1u);
  EXPECT_EQ(SafeArrayGetElement(sa.Get(), &i2, out.Receive()), DISP_E_BADINDEX);
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &i1, out.Receive()), S_OK);
  EXPECT_EQ(out.Utf8(), "a");

  // The lower bound may move too; to zero elements and back.
  const SAFEARRAYBOUND none{0, 0};
  ASSERT_EQ(SafeArrayRedim(sa.Get(), &none), S_OK);
  EXPECT_EQ(sa.Count(), 0u);
  const SAFEARRAYBOUND again{3, -1};
  // From zero elements the array grows again to -1..1, and every element starts null.
  ASSERT_EQ(SafeArrayRedim(sa.Get(), &again), S_OK);
  LONG lo = 0;
  SafeArrayGetLBound(sa.Get(), 1, &lo);
  EXPECT_EQ(lo, -1);
  const LONG first = -1;
  ASSERT_EQ(SafeArrayGetElement(sa.Get(), &first, out.Receive()), S_OK);
  EXPECT_EQ(out.Get(), nullptr);

  // A null bound is refused.
  EXPECT_EQ(SafeArrayRedim(sa.Get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, RedimOfNumbersZeroFills) {
  SafeArray sa(VT_R8, 2);
  {
    // The block ends this view of the data before the Redim below changes the array.
    SafeArrayData<double> d(sa.Get());
    d[0] = 1.5;
    d[1] = 2.5;
  }
  const SAFEARRAYBOUND grow{4, 0};
  ASSERT_EQ(SafeArrayRedim(sa.Get(), &grow), S_OK);
  SafeArrayData<double> d(sa.Get());
  ASSERT_EQ(d.Size(), 4u);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[1], 2.5);
  // The two new doubles read as 0.0.
  EXPECT_EQ(d[2], 0.0);
  EXPECT_EQ(d[3], 0.0);
}

TEST(SafeArray, RedimOfAMatrixChangesItsLastDimension) {
  // A 2 x 2 matrix: v = 10 * i + j + 1 puts 1 and 11 in column 0 and 2 and 12 in column 1.
  const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SafeArray sa(SafeArrayCreate(VT_I4, 2, bounds));
  for (LONG j = 0; j < 2; ++j)
    for (LONG i = 0; i < 2; ++i) {
      const LONG idx[2] = {i, j};
      const LONG v = 10 * i + j + 1;
      SafeArrayPutElement(sa.Get(), idx, &v);
    }
  const SAFEARRAYBOUND grow{3, 0};
  // The bound replaces the last dimension, so j grows to 0..2. Because the first index is fastest,
  // the existing 2 x 2 values keep their places and column j = 2 is added as zeros.
  ASSERT_EQ(SafeArrayRedim(sa.Get(), &grow), S_OK);
  EXPECT_EQ(sa.Count(), 6u);
  for (LONG j = 0; j < 3; ++j)
    for (LONG i = 0; i < 2; ++i) {
      const LONG idx[2] = {i, j};
      LONG v = -1;
      ASSERT_EQ(SafeArrayGetElement(sa.Get(), idx, &v), S_OK);
      EXPECT_EQ(v, j < 2 ? 10 * i + j + 1 : 0) << i << "," << j;
    }
}

TEST(SafeArray, CopyIsDeep) {
  // Dimension 2 runs 5..6, so at = {1, 6} is the last element.
  const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 5}};
  SafeArray sa(SafeArrayCreate(VT_BSTR, 2, bounds));
  const LONG at[2] = {1, 6};
  Bstr text("deep");
  ASSERT_EQ(SafeArrayPutElement(sa.Get(), at, text.Get()), S_OK);

  SafeArray copy;
  ASSERT_EQ(SafeArrayCopy(sa.Get(), copy.Receive()), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), sa.Get());
  EXPECT_EQ(SafeArrayGetDim(copy.Get()), 2u);
  LONG lo = 0;
  SafeArrayGetLBound(copy.Get(), 2, &lo);
  EXPECT_EQ(lo, 5);
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(copy.Get(), &vt);
  EXPECT_EQ(vt, VT_BSTR);

  void *p1 = nullptr, *p2 = nullptr;
  SafeArrayPtrOfIndex(sa.Get(), at, &p1);
  SafeArrayPtrOfIndex(copy.Get(), at, &p2);
  // The copy holds its own BSTR with the same text.
  EXPECT_NE(*static_cast<BSTR*>(p1), *static_cast<BSTR*>(p2));
  EXPECT_EQ(Utf8FromBstr(*static_cast<BSTR*>(p2)), "deep");
  EXPECT_EQ(copy.Get()->cLocks, 0u);

  // A locked source copies into an unlocked array.
  SafeArrayLock(sa.Get());
  SafeArray copy2;
  EXPECT_EQ(SafeArrayCopy(sa.Get(), copy2.Receive()), S_OK);
  // The source's lock is not carried into the copy.
  EXPECT_EQ(copy2.Get()->cLocks, 0u);
  SafeArrayUnlock(sa.Get());

  SafeArray numbers(VT_I8, 3);
  // This writes through a temporary view; the LONGLONG minimum checks that all 8 bytes of the
  // element are copied.
  SafeArrayData<LONGLONG>(numbers.Get())[2] = std::numeric_limits<LONGLONG>::min();
  SafeArray ncopy;
  ASSERT_EQ(SafeArrayCopy(numbers.Get(), ncopy.Receive()), S_OK);
  EXPECT_EQ(SafeArrayData<LONGLONG>(ncopy.Get())[2], std::numeric_limits<LONGLONG>::min());
  // A null output pointer is refused.
  EXPECT_EQ(SafeArrayCopy(numbers.Get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, WrapperOwnership) {
  SafeArray a(VT_UI1, 4);
  SAFEARRAY* raw = a.Get();
  SafeArray b = std::move(a);
  EXPECT_FALSE(a);  // NOLINT: moved-from is empty by contract
  EXPECT_EQ(b.Get(), raw);
  // Detach hands the array to the caller, who must destroy it; b no longer owns it.
  SAFEARRAY* detached = b.Detach();
  EXPECT_FALSE(b);
  EXPECT_EQ(SafeArrayDestroy(detached), S_OK);

  // A view over a null array reports E_INVALIDARG and is empty.
  SafeArrayData<BYTE> none(nullptr);
  EXPECT_EQ(none.Result(), E_INVALIDARG);
  EXPECT_EQ(none.Size(), 0u);
}

}  // namespace
}  // namespace halvx::com
