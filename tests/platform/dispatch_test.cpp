// IDispatch: calling a method by name with arguments in declaration order, and dispatch
// references in VARIANTs (type change to and from VT_UNKNOWN, release on clear).
#include "halvx/com/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvx/com/com_ptr.h"
#include "test_objects.h"

namespace halvx::com::test {
namespace {

// Counts CListener destructions; the reference-count test compares the count before and after to
// see exactly when the object is freed.
inline std::atomic<int> g_listenerDestroyed{0};

// A trace-listener-like automation object with one method, OnTraceEvent (DISPID 7).
class CListener : public ObjectRoot, public IDispatch {
 public:
  // Only IDispatch is listed, which lets VariantChangeType turn a VT_UNKNOWN holding this object
  // back into VT_DISPATCH.
  static std::span<const InterfaceMapEntry> InterfaceMap() {
    static const InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(CListener, IDispatch)};
    return map;
  }
  ~CListener() { g_listenerDestroyed.fetch_add(1); }

  // Reporting no type info leaves GetIDsOfNames as the only way to find the method.
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Only GUID_NULL is accepted. Every name other than OnTraceEvent gets DISPID_UNKNOWN and makes
  // the call return DISP_E_UNKNOWNNAME, while the known names are still filled in. The locale is
  // kept for the test to check.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!(riid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    lastLcid = lcid;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const bool known = std::u16string(names[i]) == u"OnTraceEvent";
      ids[i] = known ? 7 : DISPID_UNKNOWN;
      if (!known) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                 UINT*) override {
    if (id != 7) return DISP_E_MEMBERNOTFOUND;
    lastFlags = flags;
    received.clear();
    // Arguments are stored in rgvarg order, which is the reverse of declaration order.
    for (UINT i = 0; i < params->cArgs; ++i) received.emplace_back(params->rgvarg[i]);  // as passed (reversed)
    if (fail) {
      info->bstrDescription = SysAllocString(u"listener failed");
      return DISP_E_EXCEPTION;
    }
    if (result) {
      // The result is cleared first so that any value it held is released before being overwritten
      // with the argument count.
      VariantClear(result);
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(params->cArgs);
    }
    return S_OK;
  }

  std::vector<Variant> received;
  WORD lastFlags = 0;
  LCID lastLcid = 0;
  bool fail = false;
};

// Returns the object holding its creation reference; each caller must Release it.
ComObject<CListener>* NewListener() {
  ComObject<CListener>* obj = nullptr;
  EXPECT_EQ(ComObject<CListener>::Create(&obj), S_OK);
  return obj;
}

TEST(Dispatch, InvokeMethodByNamePassesArgumentsReversed) {
  ComObject<CListener>* listener = NewListener();
  const Variant owned[] = {Variant(std::uint32_t{4242}), Variant("Halvex"), Variant(1), Variant("<Method/>")};
  // The owned Variants keep the strings alive for the call, while args holds plain copies that are
  // never cleared.
  const VARIANT args[] = {owned[0], owned[1], owned[2], owned[3]};  // borrowed views
  Variant result;
  ASSERT_EQ(InvokeMethodByName(listener, u"OnTraceEvent", args, &result), S_OK);
  EXPECT_EQ(listener->lastFlags, DISPATCH_METHOD);
  EXPECT_EQ(listener->lastLcid, LOCALE_USER_DEFAULT);
  ASSERT_EQ(listener->received.size(), 4u);
  // Index 0 is the last declared argument and index 3 the first, the 4242 passed as VT_UI4. The
  // result lVal of 4 is the argument count.
  EXPECT_EQ(listener->received[0].vt, VT_BSTR);  // the last argument comes first
  EXPECT_EQ(Utf8FromBstr(listener->received[0].bstrVal), "<Method/>");
  EXPECT_EQ(listener->received[1].lVal, 1);
  EXPECT_EQ(Utf8FromBstr(listener->received[2].bstrVal), "Halvex");
  EXPECT_EQ(listener->received[3].vt, VT_UI4);
  EXPECT_EQ(listener->received[3].ulVal, 4242u);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 4);

  // An empty argument list reaches Invoke as zero arguments, so received is emptied.
  EXPECT_EQ(InvokeMethodByName(listener, u"OnTraceEvent", {}, nullptr), S_OK);
  EXPECT_TRUE(listener->received.empty());
  listener->Release();
}

TEST(Dispatch, UnknownNamesAndFailuresReachTheCaller) {
  ComObject<CListener>* listener = NewListener();
  EXPECT_EQ(InvokeMethodByName(listener, u"NoSuchMethod", {}, nullptr), DISP_E_UNKNOWNNAME);
  listener->fail = true;  // the exception information is freed by the helper (ASan: no leak)
  EXPECT_EQ(InvokeMethodByName(listener, u"OnTraceEvent", {}, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(InvokeMethodByName(nullptr, u"OnTraceEvent", {}, nullptr), E_INVALIDARG);
  EXPECT_EQ(InvokeMethodByName(listener, nullptr, {}, nullptr), E_INVALIDARG);
  listener->Release();
}

// References are counted step by step. The creation reference moves into disp; changing to
// VT_UNKNOWN adds one, making 2; changing back to dispatch makes 3; the array element makes 4, and
// Reset drops it back to 3. Clearing back and unk leaves only disp's reference, and clearing disp
// frees the object.
TEST(Dispatch, VariantsHoldCountedDispatchReferences) {
  const int destroyed = g_listenerDestroyed.load();
  ComObject<CListener>* listener = NewListener();
  Variant disp;
  disp.vt = VT_DISPATCH;
  disp.pdispVal = listener;  // takes the creation reference

  // Dispatch -> unknown -> dispatch, by QueryInterface.
  Variant unk;
  ASSERT_EQ(VariantChangeType(&unk, &disp, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(unk.vt, VT_UNKNOWN);
  EXPECT_EQ(RefCount(unk.punkVal), 2u);
  Variant back;
  ASSERT_EQ(VariantChangeType(&back, &unk, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(back.pdispVal, static_cast<IDispatch*>(listener));
  EXPECT_EQ(RefCount(unk.punkVal), 3u);

  // An object without IDispatch is no dispatch object.
  ComPtr<IFoo> foo;
  // Creates an object through CFooBar's IFoo interface. The plain Variant adds its own reference,
  // making 2, and the failed change of type leaves that count as it was.
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  Variant plain(static_cast<IUnknown*>(foo.Get()));
  Variant none;
  EXPECT_EQ(VariantChangeType(&none, &plain, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(RefCount(foo.Get()), 2u);

  // Arrays of dispatch references count too.
  SafeArray arr(VT_DISPATCH, 1);
  const LONG i0 = 0;
  ASSERT_EQ(SafeArrayPutElement(arr.Get(), &i0, static_cast<IDispatch*>(listener)), S_OK);
  EXPECT_EQ(RefCount(unk.punkVal), 4u);
  arr.Reset();

  back.Clear();
  unk.Clear();
  EXPECT_EQ(g_listenerDestroyed.load(), destroyed);
  disp.Clear();
  EXPECT_EQ(g_listenerDestroyed.load(), destroyed + 1);
}

}  // namespace
}  // namespace halvx::com::test
