// Per-thread error information: the object's fields, setting and taking, and thread isolation.
#include "halvx/com/error_info.h"

#include <gtest/gtest.h>

#include <thread>

#include "halvx/com/com_ptr.h"
#include "halvx/com/object.h"

namespace halvx::com {
namespace {

// An IID used only as a value that the GUID field must return unchanged; FieldsRoundTrip compares
// it, and UnsetFieldsAreEmptyAndNullOutputsFail uses it as a non-null seed.
constexpr IID kSomeIid = MakeGuid("{0BADF00D-0000-4000-8000-000000000001}");

// Creates an error object through ICreateErrorInfo, sets only its description, and returns it as
// IErrorInfo through As. All other fields stay unset, which UnsetFieldsAreEmptyAndNullOutputsFail
// relies on when it passes a null description.
ComPtr<IErrorInfo> MakeInfo(const OLECHAR* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.ReleaseAndGetAddressOf()), S_OK);
  create->SetDescription(description);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(create.As(&info), S_OK);
  return info;
}

// The Bstr takes the BSTR the getter allocated and frees it when the helper returns, so the result
// is a copy as a std::u16string.
std::u16string Description(IErrorInfo* info) {
  Bstr d;
  EXPECT_EQ(info->GetDescription(d.Receive()), S_OK);
  return std::u16string(BstrView(d.Get()));
}

// Every test empties the calling thread's slot before and after it runs. Without this, information
// left by an earlier test could be taken by GetErrorInfo, or counted by LiveObjectCount in another
// test.
class ErrorInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, FieldsRoundTrip) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(create->SetGUID(kSomeIid), S_OK);
  ASSERT_EQ(create->SetSource(u"Halvex.Halvex.1"), S_OK);
  ASSERT_EQ(create->SetDescription(u"Voltage out of range \u00B5"), S_OK);
  ASSERT_EQ(create->SetHelpFile(u"halvx.chm"), S_OK);
  ASSERT_EQ(create->SetHelpContext(42), S_OK);

  ComPtr<IErrorInfo> info;
  ASSERT_EQ(create.As(&info), S_OK);
  GUID g{};
  EXPECT_EQ(info->GetGUID(&g), S_OK);
  EXPECT_EQ(g, kSomeIid);
  Bstr s;
  EXPECT_EQ(info->GetSource(s.Receive()), S_OK);
  EXPECT_EQ(BstrView(s.Get()), u"Halvex.Halvex.1");
  EXPECT_EQ(Description(info.Get()), u"Voltage out of range \u00B5");
  EXPECT_EQ(info->GetHelpFile(s.Receive()), S_OK);
  EXPECT_EQ(BstrView(s.Get()), u"halvx.chm");
  DWORD ctx = 0;
  EXPECT_EQ(info->GetHelpContext(&ctx), S_OK);
  EXPECT_EQ(ctx, 42u);

  // Each getter hands out a fresh copy.
  Bstr d1, d2;
  info->GetDescription(d1.Receive());
  info->GetDescription(d2.Receive());
  // Distinct pointers show each call allocated its own string; the text itself is checked through
  // Description above.
  EXPECT_NE(d1.Get(), d2.Get());
}

TEST_F(ErrorInfoTest, UnsetFieldsAreEmptyAndNullOutputsFail) {
  // With nothing set, the string getters succeed and give a null BSTR, and GetGUID succeeds with
  // GUID_NULL; only a null output pointer is an error (E_POINTER).
  ComPtr<IErrorInfo> info = MakeInfo(nullptr);
  Bstr s;
  EXPECT_EQ(info->GetSource(s.Receive()), S_OK);
  EXPECT_EQ(s.Get(), nullptr);
  // Seeded with a non-null GUID so that S_OK must actively write GUID_NULL over it.
  GUID g = kSomeIid;
  EXPECT_EQ(info->GetGUID(&g), S_OK);
  EXPECT_EQ(g, GUID_NULL);
  EXPECT_EQ(info->GetGUID(nullptr), E_POINTER);
  EXPECT_EQ(info->GetSource(nullptr), E_POINTER);
  EXPECT_EQ(info->GetDescription(nullptr), E_POINTER);
  EXPECT_EQ(info->GetHelpFile(nullptr), E_POINTER);
  EXPECT_EQ(info->GetHelpContext(nullptr), E_POINTER);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
}

// GetErrorInfo hands over the object in the slot and empties the slot. The first call returns the
// very pointer that was set, with S_OK; the second returns S_FALSE and writes null.
TEST_F(ErrorInfoTest, ReadingTakesTheInformation) {
  ComPtr<IErrorInfo> info = MakeInfo(u"first");
  ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);

  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(got.Get(), info.Get());
  EXPECT_EQ(Description(got.Get()), u"first");

  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.ReleaseAndGetAddressOf()), S_FALSE);
  EXPECT_EQ(again.Get(), nullptr);
}

// A later set replaces the earlier object, so only "b" is taken. Setting null empties the slot,
// which then reads back as S_FALSE.
TEST_F(ErrorInfoTest, SettingReplacesAndNullClears) {
  ComPtr<IErrorInfo> a = MakeInfo(u"a");
  ComPtr<IErrorInfo> b = MakeInfo(u"b");
  SetErrorInfo(0, a.Get());
  SetErrorInfo(0, b.Get());
  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Description(got.Get()), u"b");

  SetErrorInfo(0, a.Get());
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_FALSE);
}

// A nonzero reserved argument gives E_INVALIDARG on both calls, and neither call changes what the
// slot holds.
TEST_F(ErrorInfoTest, ReservedMustBeZeroAndOutputMustExist) {
  ComPtr<IErrorInfo> a = MakeInfo(u"a");
  EXPECT_EQ(SetErrorInfo(1, a.Get()), E_INVALIDARG);
  ComPtr<IErrorInfo> got;
  EXPECT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_FALSE);  // the bad set changed nothing
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
  SetErrorInfo(0, a.Get());
  // Seeded with a non-null dummy so the test can see the rejected call still write null to its
  // output.
  IErrorInfo* raw = reinterpret_cast<IErrorInfo*>(0x1);
  EXPECT_EQ(GetErrorInfo(1, &raw), E_INVALIDARG);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_OK);  // still there
}

TEST_F(ErrorInfoTest, TheCurrentInformationHoldsAReference) {
  // The inner scope drops the local reference, yet the count stays one higher, because the slot
  // holds the object. Clearing the slot releases it, and the count returns to its starting value.
  const long before = LiveObjectCount();
  {
    ComPtr<IErrorInfo> a = MakeInfo(u"held");
    SetErrorInfo(0, a.Get());
  }
  EXPECT_EQ(LiveObjectCount(), before + 1);  // only the thread's slot keeps it
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(ErrorInfoTest, AnotherThreadNeverSeesIt) {
  ComPtr<IErrorInfo> mine = MakeInfo(u"main thread");
  SetErrorInfo(0, mine.Get());

  HRESULT seenByOther = E_FAIL;
  // The new thread's slot starts empty, so its get returns S_FALSE. What it then sets lands in its
  // own slot only; the main thread still takes "main thread" afterwards.
  std::thread([&] {
    ComPtr<IErrorInfo> got;
    seenByOther = GetErrorInfo(0, got.ReleaseAndGetAddressOf());
    // The other thread sets its own, which must not replace ours.
    SetErrorInfo(0, MakeInfo(u"other thread").Get());
  }).join();
  EXPECT_EQ(seenByOther, S_FALSE);

  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Description(got.Get()), u"main thread");
}

TEST_F(ErrorInfoTest, AThreadsLeftoverIsReleasedWhenItEnds) {
  const long before = LiveObjectCount();
  // The object set on the short-lived thread is released when that thread ends, so after join the
  // live count matches the count taken before.
  std::thread([] { SetErrorInfo(0, MakeInfo(u"left behind").Get()); }).join();
  EXPECT_EQ(LiveObjectCount(), before);
}

}  // namespace
}  // namespace halvx::com
