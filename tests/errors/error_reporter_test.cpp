// The driver's error reporter: every message, every operation, the internal-error path, pending
// I/O error information, reports outside a method frame and per-thread error information.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "error_test_support.h"
#include "errors/halvx_error_reporter.h"
#include "errors/message_ids.h"
#include "halvx/result_codes.h"

namespace halvx::errors {
namespace {

using testing::ErrorInfoSnapshot;
using testing::FakeCallContext;
using testing::kTestDriverClass;
using testing::kTestOutputIid;
using testing::LeavePendingErrorInfo;
using testing::TakeThreadErrorInfo;

// Fixed start of the description published when a message cannot be found or formatted; the tests
// append the resource id, language and reason lines after it.
constexpr const char* kInternalErrorStart =
    "Internal Error: Unable to retrieve and format error message from message table.\nResource ID = ";

// Every test here starts with no error information on its thread and with get_VoltageLevel on
// kTestOutputIid as the running frame, so report forms that take no method name use
// get_VoltageLevel.
class ErrorReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing first keeps a record left by an earlier test on this thread from being read as this
    // test's record.
    SetErrorInfo(0, nullptr);
    context_.current = &getVoltageLevel_;
  }
  // Clearing again means a record that a failing test never took cannot leak into the next test.
  void TearDown() override { SetErrorInfo(0, nullptr); }

  // Expects a record from a report made inside the get_VoltageLevel frame.
  static void ExpectRecord(const ErrorInfoSnapshot& info, std::string_view description, DWORD helpContext) {
    // Stops the check when nothing was published, since the field comparisons below would only add
    // noise.
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.description, description);
    EXPECT_EQ(info.source, "Halvex.Halvex");
    EXPECT_EQ(info.iid, kTestOutputIid);
    EXPECT_EQ(info.helpContext, helpContext);
    // A help file is named only for messages with a help context; a zero context must come with an
    // empty help file.
    EXPECT_EQ(info.helpFile, helpContext != 0 ? "Halvex.chm" : "");
  }

  // context_.current points at this member, so it has to live as long as the fixture.
  const MethodDescriptor getVoltageLevel_{kTestOutputIid, "IIviDCPwrOutput", "get_VoltageLevel"};
  FakeCallContext context_;
  // The reporter keeps a pointer to context_, which is declared above it and so is constructed
  // first.
  CHalvexErrorReporter reporter_{kTestDriverClass, &context_};
};

TEST_F(ErrorReporterTest, EveryMessageHasItsCodeHelpAndText) {
  struct Row {
    int id;
    std::uint32_t code;  // as returned: message 1's code 0 comes back as DISP_E_EXCEPTION
    DWORD helpContext;
    const char* text;  // with the inserts A, B, C
  };
  // One row per message id 1 to 46; placeholders a message lacks ignore the extra inserts, so id 9
  // uses only A. Ids 37 to 41 have codes with the severity bit clear, so they come back as
  // successes, ids 42 to 44 carry help context 16 and id 45 carries 3.
  const Row rows[] = {
      {1, 0x80020009u, 0, "Halvex: Success."},
      {2, 0x80047000u, 0, "Halvex: Unrecoverable failure."},
      {3, 0x80047001u, 0, "Halvex: Instrument error detected.  Use ErrorQuery() to determine error(s)."},
      {4, 0x80047002u, 0, "Halvex: Cannot open file."},
      {5, 0x80047003u, 0, "Halvex: Error reading file."},
      {6, 0x80047004u, 0, "Halvex: Error writing file."},
      {7, 0x8004700Bu, 0, "Halvex: The path name is invalid."},
      {8, 0x80047010u, 0, "Halvex: Invalid value 'A' for method 'B', parameter 'C'."},
      {9, 0x80047011u, 0, "Halvex: Does not support this class-compliant feature: method 'A'."},
      {10, 0x80047012u, 0, "Halvex: Does not support this class-compliant feature: property 'A'."},
      {11, 0x80047013u, 0,
       "Halvex: Does not support this class-compliant feature: Enumeration value 'A' passed as the value for parameter "
       "'B' in method 'C'."},
      {12, 0x8004701Du, 0, "Halvex: A connection to the instrument has not been established."},
      {13, 0x80047020u, 0, "Halvex: Unknown channel name."},
      {14, 0x80047023u, 0, "Halvex: Too many files are opened."},
      {15, 0x80047044u, 0, "Halvex: A channel name is required."},
      {16, 0x80047049u, 0, "Halvex: The option string is missing an option name."},
      {17, 0x8004704Au, 0, "Halvex: The option string is missing an option value."},
      {18, 0x8004704Bu, 0, "Halvex: The 'A' name in the option string is unknown."},
      {19, 0x8004704Cu, 0, "Halvex: The 'A' value in the option string is unknown."},
      {20, 0x80047056u, 0, "Halvex: Could not allocate necessary memory."},
      {21, 0x80047057u, 0, "Halvex: Operation in progress."},
      {22, 0x80047058u, 0, "Halvex: Null pointer passed for method 'A', parameter 'B'."},
      {23, 0x80047059u, 0, "Halvex: Unexpected response from the instrument."},
      {24, 0x8004705Bu, 0, "Halvex: File not found."},
      {25, 0x8004705Cu, 0, "Halvex: Invalid file format."},
      {26, 0x8004705Du, 0, "Halvex: The instrument status is not available."},
      {27, 0x8004705Eu, 0, "Halvex: Instrument ID query failed."},
      {28, 0x8004705Fu, 0, "Halvex: Instrument reset failed."},
      {29, 0x80047060u, 0, "Halvex: Unknown resource."},
      {30, 0x80047061u, 0, "Halvex: The driver is already initialized."},
      {31, 0x80047062u, 0, "Halvex: The simulation state cannot be changed."},
      {32, 0x80047063u, 0,
       "Halvex: The number of levels in the selector is not valid for the 'A' repeated capability."},
      {33, 0x80047064u, 0, "Halvex: The range 'A' is not valid for the repeated capability 'B'."},
      {34, 0x80047065u, 0, "Halvex: Unknown name in selector."},
      {35, 0x80047066u, 0, "Halvex: The repeated capability selector is badly-formed."},
      {36, 0x80047067u, 0, "Halvex: Unknown physical repeated capability selector."},
      {37, 0x00047065u, 0, "Halvex: ID Query is not supported by this instrument."},
      {38, 0x00047066u, 0, "Halvex: Reset is not supported by this instrument."},
      {39, 0x00047067u, 0, "Halvex: Self test is not supported by this instrument."},
      {40, 0x00047068u, 0, "Halvex: Error query is not supported by this instrument."},
      {41, 0x00047069u, 0, "Halvex: Firmware revision query is not supported by this instrument."},
      {42, 0x80044214u, 16, "Halvex: I/O error: A."},
      {43, 0x80044215u, 16, "Halvex: I/O timeout error: A."},
      {44, 0x80044216u, 16, "Halvex: Instrument model does not support this feature: A."},
      {45, 0x80041001u, 3, "Halvex: The trigger source is not set to software trigger."},
      {46, 0x80044217u, 0, "Halvex: A."},
  };
  // Pins the row count at 46 so a dropped row cannot silently shrink the coverage of the message
  // table.
  ASSERT_EQ(std::size(rows), 46u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Every row passes three inserts, and the record is taken right after so the next row starts
    // with nothing pending.
    EXPECT_EQ(reporter_.ReportError(row.id, {"A", "B", "C"}), MakeHResult(row.code));
    ExpectRecord(TakeThreadErrorInfo(), row.text, row.helpContext);
  }
}

TEST_F(ErrorReporterTest, NullPointerNamesMethodAndParameterWithoutHelp) {
  // The long form names the method itself; both forms return E_IVI_NULL_POINTER with help context
  // 0.
  EXPECT_EQ(reporter_.ReportNullPointer("get_VoltageLevel", "val", ""), E_IVI_NULL_POINTER);
  ExpectRecord(TakeThreadErrorInfo(), "Halvex: Null pointer passed for method 'get_VoltageLevel', parameter 'val'.", 0);
  // The short form names the running method.
  EXPECT_EQ(reporter_.ReportNullPointer("val", ""), E_IVI_NULL_POINTER);
  ExpectRecord(TakeThreadErrorInfo(), "Halvex: Null pointer passed for method 'get_VoltageLevel', parameter 'val'.", 0);
}

TEST_F(ErrorReporterTest, TriggerNotSoftwareCarriesHelpContextThree) {
  // An empty extra text adds nothing after the message, and this record carries help context 3
  // instead of 0.
  EXPECT_EQ(reporter_.ReportTriggerNotSoftware(""), MakeHResult(0x80041001u));
  ExpectRecord(TakeThreadErrorInfo(), "Halvex: The trigger source is not set to software trigger.", 3);
}

TEST_F(ErrorReporterTest, WarningsAreSuccessesThatStillDescribeThemselves) {
  // The loop assumes the warning ids from kMsgIdQueryNotSupported to kMsgRevisionQueryNotSupported
  // are consecutive (37 to 41 in the table above). Each returns a strictly positive HRESULT, a
  // success other than S_OK, yet still publishes a description, so a caller checking only FAILED
  // would miss it.
  for (int id = kMsgIdQueryNotSupported; id <= kMsgRevisionQueryNotSupported; ++id) {
    SCOPED_TRACE(id);
    const HRESULT hr = reporter_.ReportError(id, {});
    EXPECT_GT(hr, 0);
    EXPECT_TRUE(SUCCEEDED(hr));
    const auto info = TakeThreadErrorInfo();
    ASSERT_TRUE(info.present);
    EXPECT_TRUE(info.description.ends_with("is not supported by this instrument.")) << info.description;
  }
}

TEST_F(ErrorReporterTest, ExtraTextFollowsALineBreakOnlyWhenGiven) {
  // A non-empty extra text follows the formatted message after a CRLF; an empty one adds no
  // separator at all.
  EXPECT_EQ(reporter_.ReportBadOptionValue("True", "Interchange checking is not supported by the driver."),
            E_IVI_BAD_OPTION_VALUE);
  ExpectRecord(TakeThreadErrorInfo(),
               "Halvex: The 'True' value in the option string is unknown.\r\n"
               "Interchange checking is not supported by the driver.",
               0);
  EXPECT_EQ(reporter_.ReportBadOptionValue("True", ""), E_IVI_BAD_OPTION_VALUE);
  ExpectRecord(TakeThreadErrorInfo(), "Halvex: The 'True' value in the option string is unknown.", 0);
  // The extra text is taken as it is: no trimming, no inserts.
  EXPECT_EQ(reporter_.ReportErrorWithInfo(kMsgCannotRecover, " %1 ", {"x"}), E_IVI_CANNOT_RECOVER);
  // The %1 stays literal and the surrounding spaces survive, even though an insert "x" was
  // supplied.
  ExpectRecord(TakeThreadErrorInfo(), "Halvex: Unrecoverable failure.\r\n %1 ", 0);
}

// Whatever an insert or extra text holds, the description keeps all of it: a NUL would otherwise
// end the record's text there, and other control characters (an escape sequence, a bell) are
// shown escaped. The line breaks and tabs of messages themselves stay as they are.
TEST_F(ErrorReporterTest, ControlCharactersInInsertsAreShownAndCutNothing) {
  struct Row {
    std::string insert, extra;
    const char* description;
  };
  // The expected texts are C++ literals, so "\\x00" stands for the four characters backslash, x,
  // 0, 0 in the record, while the tab and CRLF of the later rows are real control characters that
  // pass through. The length-taking string constructor is needed to keep the NUL inside the
  // insert. The two-byte sequence of the fourth row is escaped byte by byte, whereas the
  // multi-byte sequence and backslash of the last row pass unchanged.
  const Row rows[] = {
      {std::string("a\0b", 3), "", "Halvex: The 'a\\x00b' value in the option string is unknown."},
      {"x", std::string("tail\0after", 10), "Halvex: The 'x' value in the option string is unknown.\r\ntail\\x00after"},
      {"\x1b[31mred\x1b[0m", "\a",
       "Halvex: The '\\x1B[31mred\\x1B[0m' value in the option string is unknown.\r\n\\x07"},
      {"\xc2\x9b"
       "2J",
       "", "Halvex: The '\\xC2\\x9B2J' value in the option string is unknown."},
      {"tab\there", "line one\r\nline two",
       "Halvex: The 'tab\there' value in the option string is unknown.\r\nline one\r\nline two"},
      {"\xce\xa9 back\\slash", "", "Halvex: The '\xce\xa9 back\\slash' value in the option string is unknown."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    // Control characters sit in the insert in some rows and in the extra text in others, so both
    // paths must escape the same way.
    EXPECT_EQ(reporter_.ReportBadOptionValue(row.insert, row.extra), E_IVI_BAD_OPTION_VALUE);
    ExpectRecord(TakeThreadErrorInfo(), row.description, 0);
  }
}

// A row may leave pending error information on the thread before reporting; the reporter takes
// that pending description as insert A of messages 42 and 43, so a missing or empty description
// gives "I/O error: ." with nothing before the full stop. Every record carries help context 16,
// and the extra text follows after a CRLF as usual.
TEST_F(ErrorReporterTest, IoReportsTakeThePendingDescriptionAsInsert) {
  struct Row {
    const char* label;
    bool leavePending;
    const char16_t* pending;
    std::function<HRESULT(CHalvexErrorReporter&)> report;
    HRESULT code;
    const char* description;
  };
  const Row rows[] = {
      {"io error with pending", true, u"VISA: device reported an error", [](auto& r) { return r.ReportIoError(""); },
       E_HALVEX_IO_GENERAL, "Halvex: I/O error: VISA: device reported an error."},
      {"timeout with pending and extra", true, u"VISA: timeout expired",
       [](auto& r) { return r.ReportIoTimeout("Reading the reply."); }, E_HALVEX_IO_TIMEOUT,
       "Halvex: I/O timeout error: VISA: timeout expired.\r\nReading the reply."},
      {"pending without description", true, nullptr, [](auto& r) { return r.ReportIoError(""); }, E_HALVEX_IO_GENERAL,
       "Halvex: I/O error: ."},
      {"nothing pending", false, nullptr, [](auto& r) { return r.ReportIoTimeout(""); }, E_HALVEX_IO_TIMEOUT,
       "Halvex: I/O timeout error: ."},
      // The node's I/O report has already taken the description and passes it as the extra text.
      {"description already taken", false, nullptr,
       [](auto& r) { return r.ReportIoError("VISA: device reported an error"); }, E_HALVEX_IO_GENERAL,
       "Halvex: I/O error: .\r\nVISA: device reported an error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Rows that leave nothing pending rely on the previous row's record having been taken, so no
    // stale description is picked up as the insert.
    if (row.leavePending) LeavePendingErrorInfo(row.pending);
    EXPECT_EQ(row.report(reporter_), row.code);
    ExpectRecord(TakeThreadErrorInfo(), row.description, 16);
  }
}

// Ids 0, 47 and -7 have no entry in the driver's table; the reporter then returns DISP_E_EXCEPTION
// and publishes the internal-error text instead, dropping the extra text and giving GUID_NULL with
// no help file rather than the running method's interface.
TEST_F(ErrorReporterTest, UnknownIdReportsTheInternalErrorInstead) {
  for (int id : {0, 47, -7}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(reporter_.ReportErrorWithInfo(id, "extra", {"A"}), DISP_E_EXCEPTION);
    const auto info = TakeThreadErrorInfo();
    ASSERT_TRUE(info.present);
    // For id 47 the description must begin "...Resource ID = 47\nLanguage ID = 0\nReason = '" and
    // end with the closing quote; the reason text itself is not pinned.
    const std::string start = kInternalErrorStart + std::to_string(id) + "\nLanguage ID = 0\nReason = '";
    EXPECT_TRUE(info.description.starts_with(start)) << info.description;
    EXPECT_TRUE(info.description.ends_with("'")) << info.description;
    EXPECT_EQ(info.description.find("extra"), std::string::npos);
    EXPECT_EQ(info.source, "Halvex.Halvex");
    EXPECT_EQ(info.iid, GUID_NULL);
    EXPECT_EQ(info.helpFile, "");
    EXPECT_EQ(info.helpContext, 0u);
  }
}

// FormatTableMessage only fills the output string: a formatted message publishes no record, so the
// later report call owns the publishing.
TEST_F(ErrorReporterTest, FormatTableMessageFormatsOnly) {
  std::string text;
  const std::string_view inserts[] = {"Model HLX-110"};
  EXPECT_EQ(reporter_.FormatTableMessage(kMsgModelNotSupported, inserts, &text), S_OK);
  EXPECT_EQ(text, "Halvex: Instrument model does not support this feature: Model HLX-110.");
  EXPECT_FALSE(TakeThreadErrorInfo().present);

  EXPECT_EQ(reporter_.FormatTableMessage(99, inserts, &text), DISP_E_EXCEPTION);
  // The string still held the previous message before this call, so this checks that a failure
  // clears it rather than leaving it stale; unlike success, the failure does publish the
  // internal-error record.
  EXPECT_EQ(text, "");
  EXPECT_TRUE(TakeThreadErrorInfo().present);
  // A null output pointer is rejected with E_POINTER before any formatting.
  EXPECT_EQ(reporter_.FormatTableMessage(kMsgSuccess, {}, nullptr), E_POINTER);
}

TEST_F(ErrorReporterTest, MissingInsertIsAFormattingFailure) {
  // Message 22 has two placeholders but gets one insert, so formatting fails and the
  // internal-error record names resource id 22, the same path an unknown id takes.
  EXPECT_EQ(reporter_.ReportError(kMsgNullPointer, {"get_VoltageLevel"}), DISP_E_EXCEPTION);
  const auto info = TakeThreadErrorInfo();
  EXPECT_TRUE(info.description.starts_with(std::string(kInternalErrorStart) + "22\n")) << info.description;
}

TEST_F(ErrorReporterTest, IdsOutsideTheDriversRangeThatFormatAreUnexpected) {
  // A message table may hold texts for ids the driver gives no code.
  const MessageEntry messages[] = {{0, "Halvex: Id zero.", S_OK, 0},
                                   {47, "Halvex: Extra message %1.", E_IVI_CANNOT_RECOVER, 16}};
  // Ids 0 and 47 format from this custom table, yet the reporter returns E_UNEXPECTED instead of
  // the entry's code, and the record has help context 0 even though the entry for 47 gives 16.
  CHalvexErrorReporter reporter(kTestDriverClass, &context_, kHalvexProgId, messages);
  for (int id : {0, 47}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(reporter.ReportError(id, {"x"}), E_UNEXPECTED);
    ExpectRecord(TakeThreadErrorInfo(), id == 0 ? "Halvex: Id zero." : "Halvex: Extra message x.", 0);
  }
  // An id outside the driver's range with raw text publishes that text unchanged and also returns
  // E_UNEXPECTED.
  EXPECT_EQ(reporter_.RaiseErrorInfo(1000, "text"), E_UNEXPECTED);
  ExpectRecord(TakeThreadErrorInfo(), "text", 0);
}

TEST_F(ErrorReporterTest, ReportHResultPublishesTheTextWithTheGivenCode) {
  context_.current = nullptr;  // needs no call context
  // The given failure code comes back as is, and the text is published unchanged with the source
  // but GUID_NULL and no help file, since no method frame is involved.
  EXPECT_EQ(reporter_.ReportHResult(E_INVALIDARG, "Bad argument."), E_INVALIDARG);
  const auto info = TakeThreadErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.description, "Bad argument.");
  EXPECT_EQ(info.source, "Halvex.Halvex");
  EXPECT_EQ(info.iid, GUID_NULL);
  EXPECT_EQ(info.helpFile, "");
  // A success code cannot be reported as an error and comes back as DISP_E_EXCEPTION.
  EXPECT_EQ(reporter_.ReportHResult(S_OK, "x"), DISP_E_EXCEPTION);
}

TEST_F(ErrorReporterTest, WithoutAProgIdRecordsCarryNoSource) {
  // An empty prog id leaves the record's source empty, while SourceClass still returns the driver
  // class passed in.
  CHalvexErrorReporter reporter(kTestDriverClass, &context_, "");
  EXPECT_EQ(reporter.ReportNotInitialized(""), E_IVI_NOT_INITIALIZED);
  const auto info = TakeThreadErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.source, "");
  EXPECT_EQ(reporter.SourceClass(), kTestDriverClass);
}

// An empty context stack and a null context provider both mean no running method, so every form,
// including those that would name the current method, returns E_FAIL and publishes nothing.
TEST_F(ErrorReporterTest, OutsideAMethodFrameReportsAreAnInternalFailure) {
  FakeCallContext empty;
  CHalvexErrorReporter noContext(kTestDriverClass, &empty);
  CHalvexErrorReporter noProvider(kTestDriverClass, nullptr);
  for (CHalvexErrorReporter* reporter : {&noContext, &noProvider}) {
    SCOPED_TRACE(reporter == &noContext ? "empty context stack" : "no provider");
    EXPECT_EQ(reporter->ReportNotInitialized(""), E_FAIL);
    EXPECT_EQ(reporter->ReportNullPointer("val", ""), E_FAIL);
    EXPECT_EQ(reporter->ReportInvalidValue("val", 5, "%d", ""), E_FAIL);
    EXPECT_EQ(reporter->RaiseErrorInfo(kMsgCannotRecover, "text"), E_FAIL);
    EXPECT_FALSE(TakeThreadErrorInfo().present);
  }
}

// Error information belongs to the thread that reports it: the other thread starts without the
// main thread's record, and its own report does not replace that record.
TEST_F(ErrorReporterTest, ErrorInformationBelongsToTheReportingThread) {
  EXPECT_EQ(reporter_.ReportCannotRecover("main"), E_IVI_CANNOT_RECOVER);
  ErrorInfoSnapshot seenBefore, seenAfter;
  std::thread other([&] {
    seenBefore = TakeThreadErrorInfo();
    EXPECT_EQ(reporter_.ReportResetFailed("other"), E_IVI_RESET_FAILED);
    seenAfter = TakeThreadErrorInfo();
  });
  // Joining before the checks makes the values the thread wrote by reference visible here.
  other.join();
  EXPECT_FALSE(seenBefore.present);
  EXPECT_EQ(seenAfter.description, "Halvex: Instrument reset failed.\r\nother");
  // The main thread's record is still there after the other thread reported, with its own extra
  // text after the CRLF.
  EXPECT_EQ(TakeThreadErrorInfo().description, "Halvex: Unrecoverable failure.\r\nmain");
}

// The value is turned into text by its type: a VARIANT_BOOL gives True for any non-zero value and
// False for zero, integers and doubles use the printf-style format given, such as 0x%X turning 255
// into 0xFF, and a null format falls back to a default that writes 2.25 as 2.25. A BSTR is
// converted from UTF-16 to UTF-8, with a null BSTR giving an empty value, and a string_view goes
// in as it is.
TEST_F(ErrorReporterTest, InvalidValueWritesTheValueAsText) {
  com::Bstr wide(u"\u00B5A");  // "µA" in UTF-16
  struct Row {
    const char* label;
    std::function<HRESULT(CHalvexErrorReporter&)> report;
    const char* description;
  };
  // Lambdas that capture wide by reference are only called in the loop below, while wide is still
  // alive.
  const Row rows[] = {
      {"boolean true", [](auto& r) { return r.ReportInvalidValue("val", VARIANT_TRUE, ""); },
       "Halvex: Invalid value 'True' for method 'get_VoltageLevel', parameter 'val'."},
      {"boolean other non-zero", [](auto& r) { return r.ReportInvalidValue("val", VARIANT_BOOL{1}, ""); },
       "Halvex: Invalid value 'True' for method 'get_VoltageLevel', parameter 'val'."},
      {"boolean false", [](auto& r) { return r.ReportInvalidValue("m", "val", VARIANT_FALSE, ""); },
       "Halvex: Invalid value 'False' for method 'm', parameter 'val'."},
      {"long", [](auto& r) { return r.ReportInvalidValue("Index", LONG{-3}, "%d", ""); },
       "Halvex: Invalid value '-3' for method 'get_VoltageLevel', parameter 'Index'."},
      {"long with method and format", [](auto& r) { return r.ReportInvalidValue("m", "p", LONG{255}, "0x%X", ""); },
       "Halvex: Invalid value '0xFF' for method 'm', parameter 'p'."},
      {"long long", [](auto& r) { return r.ReportInvalidValue("p", LONGLONG{1} << 40, "%lld", ""); },
       "Halvex: Invalid value '1099511627776' for method 'get_VoltageLevel', parameter 'p'."},
      {"long long with method", [](auto& r) { return r.ReportInvalidValue("m", "p", LONGLONG{-9}, "%lld", "e"); },
       "Halvex: Invalid value '-9' for method 'm', parameter 'p'.\r\ne"},
      {"double", [](auto& r) { return r.ReportInvalidValue("val", 12.5, "%.15g", ""); },
       "Halvex: Invalid value '12.5' for method 'get_VoltageLevel', parameter 'val'."},
      {"double with method", [](auto& r) { return r.ReportInvalidValue("m", "val", 0.1, "%.15g", ""); },
       "Halvex: Invalid value '0.1' for method 'm', parameter 'val'."},
      {"huge double, fixed notation", [](auto& r) { return r.ReportInvalidValue("val", 1e20, "%.0f", ""); },
       "Halvex: Invalid value '100000000000000000000' for method 'get_VoltageLevel', parameter 'val'."},
      {"null format takes a default", [](auto& r) { return r.ReportInvalidValue("val", 2.25, nullptr, ""); },
       "Halvex: Invalid value '2.25' for method 'get_VoltageLevel', parameter 'val'."},
      {"utf-16 string", [&](auto& r) { return r.ReportInvalidValue("Name", wide.Get(), ""); },
       "Halvex: Invalid value '\xC2\xB5\x41' for method 'get_VoltageLevel', parameter 'Name'."},
      {"null utf-16 string", [](auto& r) { return r.ReportInvalidValue("m", "Name", BSTR{nullptr}, ""); },
       "Halvex: Invalid value '' for method 'm', parameter 'Name'."},
      {"utf-16 string with method", [&](auto& r) { return r.ReportInvalidValue("m", "Name", wide.Get(), ""); },
       "Halvex: Invalid value '\xC2\xB5\x41' for method 'm', parameter 'Name'."},
      {"narrow string", [](auto& r) { return r.ReportInvalidValue("Name", std::string_view("Out9"), ""); },
       "Halvex: Invalid value 'Out9' for method 'get_VoltageLevel', parameter 'Name'."},
      {"narrow string with method",
       [](auto& r) { return r.ReportInvalidValue("get_Item", "Index", std::string_view("7"), ""); },
       "Halvex: Invalid value '7' for method 'get_Item', parameter 'Index'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every form returns E_IVI_INVALID_VALUE, and forms without a method name put get_VoltageLevel
    // in the text.
    EXPECT_EQ(row.report(reporter_), E_IVI_INVALID_VALUE);
    ExpectRecord(TakeThreadErrorInfo(), row.description, 0);
  }
}

// Each operation reports its own message with its inserts in their places and the extra text.
TEST_F(ErrorReporterTest, EveryOperationReportsItsMessage) {
  struct Row {
    const char* label;
    std::function<HRESULT(CHalvexErrorReporter&)> report;
    int id;
    std::vector<std::string_view> inserts;
  };
  using R = CHalvexErrorReporter;
  // Rows marked current take get_VoltageLevel from the running frame, the I/O rows expect one
  // empty insert because nothing is pending, and message 8 takes the value, then method, then
  // parameter, unlike the argument order of the call.
  const Row rows[] = {
      {"ModelNotSupported", [](R& r) { return r.ReportModelNotSupported("OVP", "x"); }, 44, {"OVP"}},
      {"FunctionNotSupported current", [](R& r) { return r.ReportFunctionNotSupported("x"); }, 9, {"get_VoltageLevel"}},
      {"FunctionNotSupported", [](R& r) { return r.ReportFunctionNotSupported("Abort", "x"); }, 9, {"Abort"}},
      {"AttributeNotSupported current",
       [](R& r) { return r.ReportAttributeNotSupported("x"); },
       10,
       {"get_VoltageLevel"}},
      {"AttributeNotSupported",
       [](R& r) { return r.ReportAttributeNotSupported("NativeCHandle", "x"); },
       10,
       {"NativeCHandle"}},
      {"ValueNotSupported current",
       [](R& r) { return r.ReportValueNotSupported("3", "nVal", "x"); },
       11,
       {"3", "nVal", "get_VoltageLevel"}},
      {"ValueNotSupported",
       [](R& r) { return r.ReportValueNotSupported("3", "nVal", "put_Mode", "x"); },
       11,
       {"3", "nVal", "put_Mode"}},
      {"AlreadyInitialized", [](R& r) { return r.ReportAlreadyInitialized("x"); }, 30, {}},
      {"BadOptionName", [](R& r) { return r.ReportBadOptionName("Simulat", "x"); }, 18, {"Simulat"}},
      {"BadOptionValue", [](R& r) { return r.ReportBadOptionValue("maybe", "x"); }, 19, {"maybe"}},
      {"BadlyFormedSelector", [](R& r) { return r.ReportBadlyFormedSelector("x"); }, 35, {}},
      {"CannotChangeSimulationState", [](R& r) { return r.ReportCannotChangeSimulationState("x"); }, 31, {}},
      {"CannotOpenFile", [](R& r) { return r.ReportCannotOpenFile("x"); }, 4, {}},
      {"CannotRecover", [](R& r) { return r.ReportCannotRecover("x"); }, 2, {}},
      {"ChannelNameRequired", [](R& r) { return r.ReportChannelNameRequired("x"); }, 15, {}},
      {"FileNotFound", [](R& r) { return r.ReportFileNotFound("x"); }, 24, {}},
      {"IdQueryFailed", [](R& r) { return r.ReportIdQueryFailed("x"); }, 27, {}},
      {"InstrumentStatus", [](R& r) { return r.ReportInstrumentStatus("x"); }, 3, {}},
      {"InvalidFileFormat", [](R& r) { return r.ReportInvalidFileFormat("x"); }, 25, {}},
      {"InvalidNumberOfLevelsInSelector",
       [](R& r) { return r.ReportInvalidNumberOfLevelsInSelector("OutputChannel", "x"); },
       32,
       {"OutputChannel"}},
      {"InvalidPathName", [](R& r) { return r.ReportInvalidPathName("x"); }, 7, {}},
      {"InvalidRangeInSelector",
       [](R& r) { return r.ReportInvalidRangeInSelector("3-1", "OutputChannel", "x"); },
       33,
       {"3-1", "OutputChannel"}},
      {"MissingOptionName", [](R& r) { return r.ReportMissingOptionName("x"); }, 16, {}},
      {"MissingOptionValue", [](R& r) { return r.ReportMissingOptionValue("x"); }, 17, {}},
      {"NotInitialized", [](R& r) { return r.ReportNotInitialized("x"); }, 12, {}},
      {"OperationPending", [](R& r) { return r.ReportOperationPending("x"); }, 21, {}},
      {"OutOfMemory", [](R& r) { return r.ReportOutOfMemory("x"); }, 20, {}},
      {"ReadingFile", [](R& r) { return r.ReportReadingFile("x"); }, 5, {}},
      {"ResetFailed", [](R& r) { return r.ReportResetFailed("x"); }, 28, {}},
      {"ResourceUnknown", [](R& r) { return r.ReportResourceUnknown("x"); }, 29, {}},
      {"StatusNotAvailable", [](R& r) { return r.ReportStatusNotAvailable("x"); }, 26, {}},
      {"TooManyOpenFiles", [](R& r) { return r.ReportTooManyOpenFiles("x"); }, 14, {}},
      {"UnexpectedResponse", [](R& r) { return r.ReportUnexpectedResponse("x"); }, 23, {}},
      {"UnknownChannelName", [](R& r) { return r.ReportUnknownChannelName("x"); }, 13, {}},
      {"UnknownNameInSelector", [](R& r) { return r.ReportUnknownNameInSelector("x"); }, 34, {}},
      {"UnknownPhysicalIdentifier", [](R& r) { return r.ReportUnknownPhysicalIdentifier("x"); }, 36, {}},
      {"WritingFile", [](R& r) { return r.ReportWritingFile("x"); }, 6, {}},
      {"ErrorQueryNotSupported", [](R& r) { return r.ReportErrorQueryNotSupported("x"); }, 40, {}},
      {"IdQueryNotSupported", [](R& r) { return r.ReportIdQueryNotSupported("x"); }, 37, {}},
      {"ResetNotSupported", [](R& r) { return r.ReportResetNotSupported("x"); }, 38, {}},
      {"RevisionQueryNotSupported", [](R& r) { return r.ReportRevisionQueryNotSupported("x"); }, 41, {}},
      {"SelfTestNotSupported", [](R& r) { return r.ReportSelfTestNotSupported("x"); }, 39, {}},
      {"TriggerNotSoftware", [](R& r) { return r.ReportTriggerNotSoftware("x"); }, 45, {}},
      {"IoError", [](R& r) { return r.ReportIoError("x"); }, 42, {""}},
      {"IoTimeout", [](R& r) { return r.ReportIoTimeout("x"); }, 43, {""}},
      {"NullPointer", [](R& r) { return r.ReportNullPointer("get_Count", "val", "x"); }, 22, {"get_Count", "val"}},
      {"InvalidValue",
       [](R& r) { return r.ReportInvalidValue("m", "p", std::string_view("v"), "x"); },
       8,
       {"v", "m", "p"}},
  };
  // The expected description is built from the message table and formatter rather than the
  // reporter, with the CRLF and the extra text x that every row passes, and the code and help
  // context come from LookupMessageCode.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string expected;
    std::string_view reason;
    // A row whose id or inserts fail to format would leave the expected text meaningless, so the
    // row stops here.
    ASSERT_TRUE(FormatMessageText(FindMessage(DriverMessageTable(), row.id)->text, row.inserts, &expected, &reason));
    expected += "\r\nx";
    const MessageCode code = LookupMessageCode(row.id);
    EXPECT_EQ(row.report(reporter_), code.code);
    ExpectRecord(TakeThreadErrorInfo(), expected, code.helpContext);
  }
}

}  // namespace
}  // namespace halvx::errors
