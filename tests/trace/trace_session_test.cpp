// Traced driver sessions, in simulation and live over the scripted I/O session: the file that
// Initialize starts and Close ends, records of real API calls, arrays, escaping, failures with
// their messages, the size limit and the failed-Initialize case.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "halvx/com/safearray.h"
#include "session/driver_fixture.h"
#include "trace_test_support.h"

namespace halvx::trace::test {
namespace {

class TraceSessionTest : public halvx::testing::DriverTest {
 protected:
  // The path must not be empty: TempFolder leaves it empty when mkdtemp fails, and the trace name
  // would then become "/session" at the file system root.
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_FALSE(dir_.Path().empty());
    // No stylesheet line unless a test asks for one: the component folder is the test's own.
    driver_->Trace().componentFolder = dir_.Path();
  }

  // Builds the Initialize option string; extra must begin with ", " if given.
  // Options("Simulate=true") gives "Simulate=true, DriverSetup=Trace=true,
  // TraceName=<dir>/session", and the missing extension makes the file session.xml.
  std::string Options(const std::string& mode, const std::string& extra = "") {
    return mode + ", DriverSetup=Trace=true, TraceName=" + (dir_ / "session") + extra;
  }
  std::string Text() const { return ReadFile(dir_ / "session.xml"); }
  // A parse failure reports the raw text and returns an empty element, so the later size asserts
  // fail instead of indexing into nothing.
  XmlElement Parsed() const {
    std::optional<XmlElement> root = ParseXml(Text());
    EXPECT_TRUE(root.has_value()) << Text();
    return root.value_or(XmlElement{});
  }
  // The cast selects the IHalvex interface of the driver for get_System; the check does not stop
  // the test, so the result can be null after a failure.
  ComPtr<IHalvexSystem> System() {
    ComPtr<IHalvexSystem> system;
    EXPECT_EQ(static_cast<IHalvex*>(driver_.Get())->get_System(system.GetAddressOf()), S_OK);
    return system;
  }

  TempFolder dir_;
};

TEST_F(TraceSessionTest, InitializeThenCloseLeavesOnlyTheCloseRecord) {
  ASSERT_EQ(Init(Options("Simulate=true").c_str()), S_OK);
  // Initialize itself is not in the file: its record would have begun before the file existed.
  EXPECT_EQ(Text(), "<?xml version=\"1.0\"?>\r\n<TraceRecords");
  ASSERT_EQ(Driver()->Close(), S_OK);
  const XmlElement root = Parsed();
  // The root start tag stays open until the first record or the end, so Close's own record is the
  // only child here.
  ASSERT_EQ(root.children.size(), 1u);
  const XmlElement& close = root.children[0];
  EXPECT_EQ(close.Attr("Name"), "Close");
  EXPECT_EQ(close.Attr("Interface"), "IIviDriver");
  EXPECT_TRUE(close.Children("Parameter").empty());
  EXPECT_EQ(close.Children("HRESULT")[0]->Attr("Value"), "0x00000000");
  // Close ends its own record and then the root, both with CRLF line ends.
  EXPECT_TRUE(Text().ends_with("\t</Method>\r\n</TraceRecords>\r\n"));
  EXPECT_EQ(driver_->Trace().state, TraceState::kEnded);
}

TEST_F(TraceSessionTest, SimulatedSessionRecordsCallsArraysEscapingAndFailures) {
  // TraceArraySizeMax=3 lists only the first 3 of the 10 bytes as Element children; the dimension
  // sizes still show 10.
  ASSERT_EQ(Init(Options("Simulate=true", ", TraceArray=true, TraceArraySizeMax=3").c_str()), S_OK);
  VARIANT_BOOL initialized = VARIANT_FALSE;
  ASSERT_EQ(Driver()->get_Initialized(&initialized), S_OK);
  ComPtr<IHalvexSystem> system = System();
  com::Bstr text("VOLT \"5\" <1>");
  EXPECT_TRUE(FAILED(system->WriteString(text.Get())));  // no direct I/O in simulation
  // Takes the thread's error information left by the failed call; its description must equal the
  // Message attribute checked further down.
  const halvx::testing::ErrorInfoRecord error = halvx::testing::TakeErrorInfo();
  ASSERT_TRUE(error.present);  // the trace put it back for the caller
  com::SafeArray bytes(VT_UI1, 10);
  {
    com::SafeArrayData<BYTE> data(bytes.Get());
    // Byte i holds 65 + i, so the element at index 2, the last one listed, is 67.
    for (std::size_t i = 0; i < data.Size(); ++i) data[i] = static_cast<BYTE>(65 + i);
  }
  LONGLONG written = 0;
  EXPECT_TRUE(FAILED(system->WriteBytes(bytes.Get(), &written)));
  ASSERT_EQ(Driver()->Close(), S_OK);

  const XmlElement root = Parsed();
  std::vector<std::string> names;
  // get_System appears between the other calls because the System() helper itself goes through a
  // traced method.
  for (const XmlElement& m : root.children) names.push_back(m.Attr("Interface") + "." + m.Attr("Name"));
  const std::vector<std::string> expected = {"IIviDriver.get_Initialized", "IHalvex.get_System",
                                             "IHalvexSystem.WriteString", "IHalvexSystem.WriteBytes",
                                             "IIviDriver.Close"};
  ASSERT_EQ(names, expected);

  // The Out value is written after the call, so it shows the flag that get_Initialized set, not
  // the VARIANT_FALSE it started with.
  const XmlElement* flag = root.children[0].Children("Parameter")[0];
  EXPECT_EQ(flag->Attr("Direction"), "Out");
  EXPECT_EQ(flag->Attr("Value"), "true");
  EXPECT_EQ(flag->Attr("DataType"), "Boolean");

  const XmlElement& write = root.children[2];
  // After parsing, the quotes and angle brackets come back as plain characters; the file itself
  // holds them as entities.
  EXPECT_EQ(write.Children("Parameter")[0]->Attr("Value"), "VOLT \"5\" <1>");
  const XmlElement* result = write.Children("HRESULT")[0];
  // A failing HRESULT is written as 0x, then 8, then seven uppercase hex digits.
  EXPECT_TRUE(std::regex_match(result->Attr("Value"), std::regex("0x8[0-9A-F]{7}"))) << result->Attr("Value");
  EXPECT_EQ(result->Attr("Message"), error.description);

  const XmlElement* array = root.children[3].Children("Parameter")[0];
  EXPECT_EQ(array->Attr("NumDims"), "1");
  EXPECT_EQ(array->Attr("DimSizes"), "10");
  EXPECT_EQ(array->Attr("DataType"), "Byte[]");
  const std::vector<const XmlElement*> elements = array->Children("Element");
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[2]->Attr("Value"), "67");
  EXPECT_EQ(elements[2]->Attr("DataType"), "Byte");
}

TEST_F(TraceSessionTest, LiveSessionRecordsInstrumentCalls) {
  ASSERT_EQ(Init(Options("Simulate=false").c_str()), S_OK);
  ComPtr<IHalvexSystem> system = System();
  com::Bstr command("*CLS");
  ASSERT_EQ(system->WriteString(command.Get()), S_OK);
  com::Bstr model;
  ASSERT_EQ(Identity()->get_InstrumentModel(model.Receive()), S_OK);
  ASSERT_EQ(Driver()->Close(), S_OK);

  const XmlElement root = Parsed();
  // Four records: get_System, WriteString, get_InstrumentModel and Close; Initialize is not among
  // them.
  ASSERT_EQ(root.children.size(), 4u);
  const XmlElement& write = root.children[1];
  EXPECT_EQ(write.Attr("Name"), "WriteString");
  EXPECT_EQ(write.Children("Parameter")[0]->Attr("Value"), "*CLS");
  EXPECT_EQ(write.Children("HRESULT")[0]->Attr("Value"), "0x00000000");
  const XmlElement& query = root.children[2];
  EXPECT_EQ(query.Attr("Name"), "get_InstrumentModel");
  // The recorded Out value is the model string the caller received.
  EXPECT_EQ(query.Children("Parameter")[0]->Attr("Value"), model.Utf8());
  // Every record, whatever its result, carries one Execution element with a non-negative time.
  for (const XmlElement& m : root.children) {
    SCOPED_TRACE(m.Attr("Name"));
    const std::vector<const XmlElement*> execution = m.Children("Execution");
    ASSERT_EQ(execution.size(), 1u);
    EXPECT_GE(std::stod(execution[0]->Attr("ExecutionTime")), 0.0);
  }
}

TEST_F(TraceSessionTest, SizeLimitStopsRecordsUntilClose) {
  // A limit of 1 with interval 0 makes the size check run after each traced call, so the first
  // record already goes past the limit.
  ASSERT_EQ(Init(Options("Simulate=true", ", TraceSizeMax=1, TraceSaveInterval=0").c_str()), S_OK);
  VARIANT_BOOL initialized = VARIANT_FALSE;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Driver()->get_Initialized(&initialized), S_OK);
  EXPECT_EQ(driver_->Trace().state, TraceState::kSizeLimitReached);
  ASSERT_EQ(Driver()->Close(), S_OK);
  const XmlElement root = Parsed();
  // The two later get_Initialized calls and Close add no records, yet Close still ends the file.
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].Attr("Name"), "get_Initialized");
  EXPECT_EQ(driver_->Trace().state, TraceState::kEnded);
}

TEST_F(TraceSessionTest, FailedInitializeKeepsTheTraceRunning) {
  // The opener fails, so a live Initialize cannot reach the instrument. The trace file was already
  // started and stays in the running state.
  driver_->SetIoSessionOpener([](std::string_view, std::unique_ptr<io::IIoSession>*) { return E_FAIL; });
  EXPECT_TRUE(FAILED(Init(Options("Simulate=false").c_str())));
  EXPECT_EQ(driver_->Trace().state, TraceState::kRunning);
  // A second Initialize with tracing still on finds the trace running; its refusal is recorded.
  EXPECT_EQ(Init(Options("Simulate=true").c_str()), E_UNEXPECTED);
  driver_.Reset();  // the file is closed without its end tag
  const std::string text = Text();
  EXPECT_NE(text.find("Name=\"Initialize\""), std::string::npos) << text;
  EXPECT_NE(text.find("Value=\"0x8000FFFF\""), std::string::npos) << text;
  // The root is never closed, so the text is not well-formed XML and is searched as plain text.
  EXPECT_EQ(text.find("</TraceRecords>"), std::string::npos);
}

TEST_F(TraceSessionTest, DefaultFileNameInTheCurrentDirectoryWithStylesheet) {
  // With no TraceName the file goes into the current directory, named from the driver identifier
  // and the start time. trace.xslt in the component folder, here dir_, adds the stylesheet line.
  CurrentDirectory cd(dir_.Path());
  WriteFile(dir_ / "trace.xslt", "<xsl:stylesheet/>");
  ASSERT_EQ(Init("Simulate=true, DriverSetup=Trace=true"), S_OK);
  ASSERT_EQ(Driver()->Close(), S_OK);
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    if (entry.path().extension() == ".xml") found = entry.path().filename().string();
  EXPECT_TRUE(std::regex_match(found, std::regex("Halvex_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.xml"))) << found;
  const std::string text = ReadFile(dir_ / found);
  // The first 23 characters are the 21-character XML declaration and CRLF.
  EXPECT_EQ(text.substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
  EXPECT_NE(text.find("<?xml-stylesheet type=\"text/xsl\" href=\"file://" + (dir_ / "trace.xslt") + "\"?>\r\n"),
            std::string::npos);
  EXPECT_TRUE(ParseXml(text).has_value());
}

}  // namespace
}  // namespace halvx::trace::test
