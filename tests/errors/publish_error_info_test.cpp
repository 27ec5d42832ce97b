// Publishing the thread's error information record: which fields are set, and the code returned.
#include "errors/publish_error_info.h"

#include <gtest/gtest.h>

#include "error_test_support.h"
#include "halvx/result_codes.h"

namespace halvx::errors {
namespace {

using testing::kTestOutputIid;
using testing::TakeThreadErrorInfo;

TEST(PublishErrorInfoTest, SetsEveryFieldAndReturnsTheCode) {
  // The UTF-16 source, description and help file come back through the snapshot as UTF-8, and the
  // code passed in is returned unchanged.
  EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"text \u03A9", 16, u"Halvex.chm", kTestOutputIid, E_HALVEX_IO_GENERAL),
            E_HALVEX_IO_GENERAL);
  // TakeThreadErrorInfo also clears the thread's record, so the next check starts with none.
  const auto info = TakeThreadErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.source, "Halvex.Halvex");
  EXPECT_EQ(info.description, "text \xCE\xA9");
  EXPECT_EQ(info.helpFile, "Halvex.chm");
  EXPECT_EQ(info.helpContext, 16u);
  EXPECT_EQ(info.iid, kTestOutputIid);
}

TEST(PublishErrorInfoTest, HelpFileAndContextOnlyTogether) {
  struct Row {
    const char* label;
    DWORD helpContext;
    const char16_t* helpFile;
    bool helpSet;
  };
  // The help file and context are stored only as a pair: a context of 0, or a null or empty file,
  // leaves the file empty and the context 0 even when the other is given.
  const Row rows[] = {
      {"context and file", 3, u"Halvex.chm", true},
      {"no context", 0, u"Halvex.chm", false},
      {"null file", 16, nullptr, false},
      {"empty file", 16, u"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"d", row.helpContext, row.helpFile, GUID_NULL, E_FAIL), E_FAIL);
    const auto info = TakeThreadErrorInfo();
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.helpFile, row.helpSet ? "Halvex.chm" : "");
    EXPECT_EQ(info.helpContext, row.helpSet ? row.helpContext : 0u);
  }
}

TEST(PublishErrorInfoTest, WithoutASourceTheRecordHasNone) {
  // A null source and an empty one both leave the record without a source, while the description
  // is still set.
  for (const char16_t* source : {static_cast<const char16_t*>(nullptr), u""}) {
    EXPECT_EQ(PublishErrorInfo(source, u"d", 0, nullptr, GUID_NULL, E_FAIL), E_FAIL);
    const auto info = TakeThreadErrorInfo();
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.source, "");
    EXPECT_EQ(info.description, "d");
  }
}

TEST(PublishErrorInfoTest, CodeZeroComesBackAsDispatchException) {
  // A code of S_OK would tell the caller the call succeeded, so zero comes back as
  // DISP_E_EXCEPTION; the record is still published.
  EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"d", 0, nullptr, GUID_NULL, S_OK), DISP_E_EXCEPTION);
  EXPECT_TRUE(TakeThreadErrorInfo().present);
  // Warnings are not zero and pass unchanged.
  EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"d", 0, nullptr, GUID_NULL, S_IVI_NSUP_RESET), S_IVI_NSUP_RESET);
  EXPECT_TRUE(TakeThreadErrorInfo().present);
}

TEST(PublishErrorInfoTest, ReplacesEarlierInformation) {
  EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"first", 0, nullptr, GUID_NULL, E_FAIL), E_FAIL);
  EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"second", 0, nullptr, GUID_NULL, E_FAIL), E_FAIL);
  EXPECT_EQ(TakeThreadErrorInfo().description, "second");
  // The second record replaced the first instead of stacking, so after one take nothing is left.
  EXPECT_FALSE(TakeThreadErrorInfo().present);
}

// A creation function for PublishErrorInfoWith that always reports E_OUTOFMEMORY with a null
// result.
HRESULT FailingCreate(ICreateErrorInfo** out) {
  *out = nullptr;
  return E_OUTOFMEMORY;
}

TEST(PublishErrorInfoTest, AFailedCreationPublishesNothingAndStillReturnsTheCode) {
  EXPECT_EQ(PublishErrorInfo(u"Halvex.Halvex", u"earlier", 0, nullptr, GUID_NULL, E_FAIL), E_FAIL);
  // When creation fails nothing is published and the earlier record stays in place, but the
  // caller's code is still returned, and S_OK is still turned into DISP_E_EXCEPTION.
  EXPECT_EQ(PublishErrorInfoWith(&FailingCreate, u"Halvex.Halvex", u"lost", 0, nullptr, GUID_NULL, E_IVI_NULL_POINTER),
            E_IVI_NULL_POINTER);
  EXPECT_EQ(PublishErrorInfoWith(&FailingCreate, u"Halvex.Halvex", u"lost", 0, nullptr, GUID_NULL, S_OK),
            DISP_E_EXCEPTION);
  EXPECT_EQ(TakeThreadErrorInfo().description, "earlier");
}

}  // namespace
}  // namespace halvx::errors
