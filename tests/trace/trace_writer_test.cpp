// The trace file written through TraceSettings and CMethodTrace: start, exact layout, records
// by parameter kind, arrays, escaping, result messages, size limit, save interval, close,
// state machine and file naming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "halvx/com/error_info.h"
#include "halvx/com/safearray.h"
#include "halvx/com/variant.h"
#include "trace/method_trace.h"
#include "trace/trace_file.h"
#include "trace/trace_settings.h"
#include "trace/trace_values.h"
#include "trace_test_support.h"

namespace halvx::trace::test {
namespace {

// Works on a TraceSettings object directly, without a driver: StartTraceFile opens the file and
// each CMethodTrace writes one record.
class TraceWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    settings_.enabled = true;
    // No extension, so the file is run1.xml, the name Text reads.
    settings_.traceName = dir_ / "run1";
    settings_.componentFolder = dir_.Path();
    // The size check uses only the minutes component of the elapsed time, which is at most 59, so
    // 60 never triggers it.
    settings_.saveInterval = 60;  // no save check unless a test asks for one
  }

  void Start() { ASSERT_EQ(StartTraceFile(settings_, "Halvex"), S_OK); }

  // One API call: the record opens, body runs, the call returns result.
  void Call(const char* method, HRESULT result, std::initializer_list<TraceParameter> params,
            const std::function<void()>& body = {}) {
    // hr is handed over by address, so the record end reads the result set after body. The order
    // matters: the start writes the inputs, body changes the outputs, and the end writes the
    // outputs, HRESULT and timing.
    HRESULT hr = S_OK;
    CMethodTrace trace;
    trace.WriteRecordStart(settings_, "IHalvexTest", method, &hr,
                           std::span<const TraceParameter>(params.begin(), params.size()));
    if (body) body();
    hr = result;
    if (trace.Tracing()) trace.WriteRecordEnd();
  }

  void Close() {
    // The flag must be set before the traced call: that call's record end ends the file, then
    // clears the flag.
    settings_.closeRequested = true;
    Call("Close", S_OK, {});
  }

  std::string Text() const { return ReadFile(dir_ / "run1.xml"); }

  XmlElement Parsed() const {
    std::optional<XmlElement> root = ParseXml(Text());
    EXPECT_TRUE(root.has_value()) << Text();
    return root.value_or(XmlElement{});
  }

  TempFolder dir_;
  TraceSettings settings_;
};

// The root start tag gets its ">" only with the first record. Indentation is by tabs and every
// line ends in CRLF. StartTime is h:m:s:ms and ExecutionTime is in scientific notation with six
// decimals.
TEST_F(TraceWriterTest, FileLayoutIsExact) {
  Start();
  const std::int32_t index = 3;
  double value = 0;
  Call("get_Voltage", S_OK, {In("Index", index), Out("val", &value)}, [&] { value = 12.5; });
  Close();
  const std::regex expected(
      "<\\?xml version=\"1\\.0\"\\?>\r\n"
      "<TraceRecords>\r\n"
      "\t<Method Name=\"get_Voltage\" Interface=\"IHalvexTest\" StartTime=\"\\d{1,2}:\\d{1,2}:\\d{1,2}:\\d{1,3}\" "
      "Thread=\"\\d+\" Timestamp=\"\\d+\">\r\n"
      "\t\t<Parameter Name=\"Index\" Direction=\"In\" Value=\"3\" DataType=\"Int32\"/>\r\n"
      "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"12.5\" DataType=\"Double\"/>\r\n"
      "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
      "\t\t<Execution ExecutionTime=\"\\d\\.\\d{6}e[-+]\\d{2}\"/>\r\n"
      "\t</Method>\r\n"
      "\t<Method Name=\"Close\" Interface=\"IHalvexTest\" StartTime=\"[0-9:]+\" Thread=\"\\d+\" Timestamp=\"\\d+\">\r\n"
      "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
      "\t\t<Execution ExecutionTime=\"[^\"]+\"/>\r\n"
      "\t</Method>\r\n"
      "</TraceRecords>\r\n");
  EXPECT_TRUE(std::regex_match(Text(), expected)) << Text();
  EXPECT_EQ(settings_.state, TraceState::kEnded);
  EXPECT_FALSE(settings_.FileOpen());
  EXPECT_FALSE(settings_.closeRequested);
}

TEST_F(TraceWriterTest, StylesheetLineOnlyWhenTheStylesheetExists) {
  Start();
  // There is no trace.xslt in the component folder, so no stylesheet line is written even though
  // the path is resolved.
  EXPECT_EQ(Text(), "<?xml version=\"1.0\"?>\r\n<TraceRecords");
  EXPECT_EQ(settings_.transform, dir_ / "trace.xslt");
  // Ended before any record: an empty element.
  settings_.closeRequested = true;
  // Closing before any record turns the open "<TraceRecords" into an empty element.
  settings_.CloseCheck();
  EXPECT_EQ(Text(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");

  WriteFile(dir_ / "look.xslt", "<x/>");
  // A bare name gets ".xslt" and is looked up in the component folder. This file exists, so the
  // line is written. The second Start is allowed because CloseCheck left the state ended.
  settings_.transform = "look";
  Start();
  EXPECT_EQ(settings_.transform, dir_ / "look.xslt");
  EXPECT_EQ(Text(), "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type=\"text/xsl\" href=\"file://" +
                        (dir_ / "look.xslt") + "\"?>\r\n<TraceRecords");
}

TEST_F(TraceWriterTest, ParametersByKind) {
  Start();
  const std::uint8_t byte = 200;
  const VARIANT_BOOL flag = VARIANT_TRUE;
  const std::int16_t shortValue = -7;
  const std::int64_t big = -9000000000LL;
  const double real = 0.1;
  com::Bstr text("volt \"5\" < 6 & >");
  const BSTR bstr = text.Get();
  // A null BSTR is recorded as an empty string.
  const BSTR nullBstr = nullptr;
  const char* cText = "plain";
  // 0x80000000 comes out as -2147483648: UInt32 values are printed as signed 32-bit numbers.
  com::Variant unsignedVariant(std::uint32_t{0x80000000u});
  com::Variant emptyVariant;
  IUnknown* object = nullptr;
  // An InOut parameter is recorded twice: 1 with the inputs before the call, 2 with the outputs
  // after body changed it.
  std::int32_t inOut = 1;
  Call("Mixed", S_OK,
       {In("Byte", byte),
        InBool("Flag", flag),
        In("Short", shortValue),
        In("Big", big),
        In("Real", real),
        In("Text", bstr),
        In("NullText", nullBstr),
        In("CText", cText),
        In("U32", static_cast<const VARIANT&>(unsignedVariant)),
        In("Nothing", static_cast<const VARIANT&>(emptyVariant)),
        {"Object", ParamKind::kUnknown, ParamDirection::kOut, &object},
        {"Count", ParamKind::kI4, ParamDirection::kInOut, &inOut}},
       [&] { inOut = 2; });
  Close();

  const XmlElement root = Parsed();
  ASSERT_EQ(root.name, "TraceRecords");
  ASSERT_EQ(root.children.size(), 2u);
  const XmlElement& method = root.children[0];
  EXPECT_EQ(method.Attr("Name"), "Mixed");
  EXPECT_EQ(method.Attr("Interface"), "IHalvexTest");
  struct Row {
    const char* name;
    const char* direction;
    const char* value;
    const char* type;
  };
  // The rows show the order: In and InOut parameters in the given order, then Out and InOut ones.
  // That is why Object comes before the second Count.
  const Row rows[] = {
      {"Byte", "In", "200", "Byte"},          {"Flag", "In", "true", "Boolean"},
      {"Short", "In", "-7", "Int16"},         {"Big", "In", "-9000000000", "Int64"},
      {"Real", "In", "0.1", "Double"},        {"Text", "In", "volt \"5\" < 6 & >", "String"},
      {"NullText", "In", "", "String"},       {"CText", "In", "plain", "String"},
      {"U32", "In", "-2147483648", "UInt32"}, {"Nothing", "In", "(empty)", "(unknown)"},
      {"Count", "InOut", "1", "Int32"},       {"Object", "Out", "(interface)", "IUnknown"},
      {"Count", "InOut", "2", "Int32"},
  };
  const std::vector<const XmlElement*> params = method.Children("Parameter");
  ASSERT_EQ(params.size(), std::size(rows));
  for (std::size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(params[i]->Attr("Name"), rows[i].name);
    EXPECT_EQ(params[i]->Attr("Direction"), rows[i].direction);
    EXPECT_EQ(params[i]->Attr("Value"), rows[i].value);
    EXPECT_EQ(params[i]->Attr("DataType"), rows[i].type);
  }
  // The inputs come first, then the outputs, then the result and the timing.
  ASSERT_GE(method.children.size(), 2u);
  EXPECT_EQ(method.children[method.children.size() - 2].name, "HRESULT");
  EXPECT_EQ(method.children.back().name, "Execution");
  // In the raw file the quote, the less-than, the ampersand and the greater-than appear as
  // entities.
  EXPECT_NE(Text().find("Value=\"volt &quot;5&quot; &lt; 6 &amp; &gt;\""), std::string::npos);
}

TEST_F(TraceWriterTest, ControlCharactersKeepTheFileWellFormed) {
  Start();
  // Eight characters: a, tab, b, CR, LF, c, the control character 0x01 and d.
  com::Bstr text(
      std::string_view("a\tb\r\nc\x01"
                       "d",
                       8));
  const BSTR bstr = text.Get();
  Call("WriteString", S_OK, {In("Data", bstr)});
  Close();
  const XmlElement root = Parsed();
  ASSERT_EQ(root.children.size(), 2u);
  // libxml2 would turn a literal tab, CR or LF in an attribute into a space, so getting them back
  // means they were stored as character references. 0x01 is not allowed in XML 1.0 and is replaced
  // by U+FFFD (EF BF BD in UTF-8).
  EXPECT_EQ(root.children[0].Children("Parameter")[0]->Attr("Value"),
            "a\tb\r\nc\xEF\xBF\xBD"
            "d");
}

TEST_F(TraceWriterTest, FailedCallRecordsTheMessageAndLeavesTheErrorInformation) {
  Start();
  constexpr HRESULT kFailure = MakeHResult(0x80047010u);
  // Sets thread error information the way a failing driver method would; the record end reads its
  // description into Message.
  Call("Fail", kFailure, {}, [] {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(u"Range \"too\" <high>");
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(&info), S_OK);
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
  });
  // The caller still finds the same error information on the thread.
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  com::Bstr description;
  EXPECT_EQ(info->GetDescription(description.Receive()), S_OK);
  EXPECT_EQ(description.Utf8(), "Range \"too\" <high>");
  info->Release();

  // GetErrorInfo above took the thread's error information, so this failure has none and its
  // HRESULT gets no Message attribute.
  Call("FailWithoutInformation", E_INVALIDARG, {});
  Close();
  const XmlElement root = Parsed();
  ASSERT_EQ(root.children.size(), 3u);
  const XmlElement* result = root.children[0].Children("HRESULT")[0];
  EXPECT_EQ(result->Attr("Value"), "0x80047010");
  EXPECT_EQ(result->Attr("Message"), "Range \"too\" <high>");
  const XmlElement* bare = root.children[1].Children("HRESULT")[0];
  EXPECT_EQ(bare->Attr("Value"), "0x80070057");
  EXPECT_FALSE(bare->Has("Message"));
}

TEST_F(TraceWriterTest, Arrays) {
  com::SafeArray doubles(VT_R8, 10);
  {
    com::SafeArrayData<double> data(doubles.Get());
    for (std::size_t i = 0; i < data.Size(); ++i) data[i] = 0.5 * static_cast<double>(i);
  }
  // Each bound is {element count, lower bound}, so this is a 2 by 3 array of Int32.
  SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
  com::SafeArray matrix(SafeArrayCreate(VT_I4, 2, bounds));
  // Element 0 stays a null BSTR and is recorded as "".
  com::SafeArray names(VT_BSTR, 2);
  LONG at = 1;
  com::Bstr second("b\"<");
  ASSERT_EQ(SafeArrayPutElement(names.Get(), &at, second.Get()), S_OK);
  SAFEARRAY* copy = nullptr;
  // The variant holds its own copy of the array, so the Names input and the Returned output never
  // share one.
  ASSERT_EQ(SafeArrayCopy(names.Get(), &copy), S_OK);
  com::Variant arrayVariant = com::Variant::FromArray(copy);

  struct Case {
    const char* label;
    bool traceArrays;
    std::int32_t limit;
  };
  // With arrays on, the Doubles element count is clamp(limit, 0, 10): 3 gives 3, 50 gives 10 and
  // -1 gives 0.
  for (const Case& c : {Case{"arrays off", false, 10}, Case{"limit 3", true, 3}, Case{"limit above size", true, 50},
                        Case{"negative limit", true, -1}}) {
    SCOPED_TRACE(c.label);
    settings_.traceArrays = c.traceArrays;
    settings_.arrayElementLimit = c.limit;
    // Each Start writes run1.xml anew, which is possible because the Close before it ended the
    // previous file.
    Start();
    SAFEARRAY* output = nullptr;
    Call("Arrays", S_OK,
         {{"Doubles", ParamKind::kByteArray, ParamDirection::kIn, doubles.Get()},
          {"Matrix", ParamKind::kByteArray, ParamDirection::kIn, matrix.Get()},
          {"Missing", ParamKind::kByteArray, ParamDirection::kIn, nullptr},
          In("Names", static_cast<const VARIANT&>(arrayVariant)),
          {"Returned", ParamKind::kByteArray, ParamDirection::kOut, &output}},
         [&] { output = names.Get(); });
    Close();
    const XmlElement root = Parsed();
    ASSERT_EQ(root.children.size(), 2u);
    const std::vector<const XmlElement*> p = root.children[0].Children("Parameter");
    ASSERT_EQ(p.size(), 5u);

    const std::size_t expectedDoubles = c.traceArrays ? static_cast<std::size_t>(std::clamp(c.limit, 0, 10)) : 0;
    EXPECT_EQ(p[0]->Attr("NumDims"), "1");
    EXPECT_EQ(p[0]->Attr("DimSizes"), "10");
    EXPECT_EQ(p[0]->Attr("DataType"), "Double[]");
    EXPECT_FALSE(p[0]->Has("Value"));
    const std::vector<const XmlElement*> elements = p[0]->Children("Element");
    ASSERT_EQ(elements.size(), expectedDoubles);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      EXPECT_EQ(elements[i]->Attr("DataType"), "Double");
      // Element values are formatted like default stream output: 0, 0.5, 1, 1.5 and so on.
      EXPECT_EQ(elements[i]->Attr("Value"), (std::ostringstream() << 0.5 * static_cast<double>(i)).str());
    }

    EXPECT_EQ(p[1]->Attr("NumDims"), "2");
    EXPECT_EQ(p[1]->Attr("DimSizes"), "2,3");
    EXPECT_EQ(p[1]->Attr("DataType"), "Int32[]");
    EXPECT_TRUE(p[1]->children.empty());  // only vectors list their elements

    // A null array is recorded as zero dimensions with no DimSizes or DataType.
    EXPECT_EQ(p[2]->Attr("NumDims"), "0");
    EXPECT_FALSE(p[2]->Has("DimSizes"));
    EXPECT_FALSE(p[2]->Has("DataType"));

    // A string array held in a VARIANT input and one returned as an Out parameter are recorded the
    // same way. Their elements are checked only when the limit lets both through.
    for (const XmlElement* strings : {p[3], p[4]}) {
      EXPECT_EQ(strings->Attr("DimSizes"), "2");
      EXPECT_EQ(strings->Attr("DataType"), "String[]");
      const std::vector<const XmlElement*> items = strings->Children("Element");
      if (c.traceArrays && c.limit >= 2) {
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->Attr("Value"), "");
        EXPECT_EQ(items[1]->Attr("Value"), "b\"<");
      }
    }
    EXPECT_EQ(p[4]->Attr("Direction"), "Out");
  }
}

TEST_F(TraceWriterTest, SizeLimitStopsRecordsAndCloseStillEndsTheFile) {
  settings_.sizeLimit = 1;
  settings_.saveInterval = 0;
  Start();
  Call("First", S_OK, {});
  EXPECT_EQ(settings_.state, TraceState::kSizeLimitReached);
  // The size check has run and stamped its time, but the file stays open for Close.
  EXPECT_NE(settings_.lastCheckTime, 0);
  EXPECT_TRUE(settings_.FileOpen());
  const std::string afterFirst = Text();
  Call("Second", S_OK, {});
  // The second call leaves the file byte for byte as it was.
  EXPECT_EQ(Text(), afterFirst);
  Close();
  EXPECT_EQ(settings_.state, TraceState::kEnded);
  const XmlElement root = Parsed();
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].Attr("Name"), "First");
}

TEST_F(TraceWriterTest, SaveIntervalDecidesWhetherTheSizeIsChecked) {
  struct Case {
    std::int32_t interval;
    std::int64_t lastCheck;
    bool limited;
  };
  // The interval is in minutes and lastCheck is in seconds since the epoch. For 5: 241 s is 4
  // minutes, no check; 360 s is 6 minutes, check; 3660 s has a minutes component of 1, no check.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const Case cases[] = {
      {0, now - 24 * 3600, true},  // every traced call
      {60, 0, false},              // never: only the minutes component of the elapsed time counts
      {5, now - 4 * 60 - 1, false},
      {5, now - 6 * 60, true},
      {5, now - 61 * 60, false},  // 61 minutes have a minutes component of 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interval " << c.interval << ", " << (now - c.lastCheck) << " s ago");
    settings_.sizeLimit = 1;
    settings_.saveInterval = c.interval;
    settings_.lastCheckTime = c.lastCheck;
    // Start leaves lastCheckTime as set, so each case's elapsed time applies to the first size
    // check.
    Start();
    Call("Only", S_OK, {});
    Call("Next", S_OK, {});
    EXPECT_EQ(settings_.state, c.limited ? TraceState::kSizeLimitReached : TraceState::kRunning);
    // lastCheckTime moves only when a size check actually ran.
    EXPECT_EQ(settings_.lastCheckTime != c.lastCheck, c.limited);
    Close();
    // Limited cases keep only "Only"; the others keep Only, Next and Close.
    EXPECT_EQ(Parsed().children.size(), c.limited ? 1u : 3u);
  }
}

TEST_F(TraceWriterTest, StateMachine) {
  // Not enabled: the identifier is taken, no file is made.
  settings_.enabled = false;
  EXPECT_EQ(StartTraceFile(settings_, "Halvex"), S_OK);
  // The identifier is stored even with tracing off, where Start still returns S_OK.
  EXPECT_EQ(settings_.driverIdentifier, "Halvex");
  EXPECT_EQ(settings_.state, TraceState::kEnded);
  EXPECT_FALSE(settings_.FileOpen());

  // A close requested while no file was open does not end the next file.
  settings_.closeRequested = true;
  settings_.enabled = true;
  Start();
  EXPECT_EQ(settings_.state, TraceState::kRunning);
  Call("Kept", S_OK, {});
  EXPECT_TRUE(settings_.FileOpen());

  // Running: a second start is refused and the file goes on.
  EXPECT_EQ(StartTraceFile(settings_, "Halvex"), E_UNEXPECTED);
  EXPECT_EQ(settings_.state, TraceState::kRunning);

  // Trace switched off while running: no records, but Close still ends the file.
  settings_.state = TraceState::kEnded;
  settings_.enabled = false;
  Call("Unrecorded", S_OK, {});
  // Only Kept is recorded: neither Unrecorded nor Close writes a record, though Close ends the
  // file.
  Close();
  const XmlElement root = Parsed();
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].Attr("Name"), "Kept");
}

// Without Start no file is open, so the record start does nothing and the caller skips
// WriteRecordEnd.
TEST_F(TraceWriterTest, UntracedCallsHaveNoEndWork) {
  HRESULT hr = S_OK;
  CMethodTrace trace;
  trace.WriteRecordStart(settings_, "I", "M", &hr, {});
  EXPECT_FALSE(trace.Tracing());
  EXPECT_FALSE(trace.Recording());
}

TEST_F(TraceWriterTest, DestroyedSettingsLeaveTheFileWithoutClosingTags) {
  {
    TraceSettings settings;
    settings.enabled = true;
    // The name already has an extension, so the file is cut.xml as given.
    settings.traceName = dir_ / "cut.xml";
    settings.componentFolder = dir_.Path();
    ASSERT_EQ(StartTraceFile(settings, "Halvex"), S_OK);
    HRESULT hr = S_OK;
    CMethodTrace trace;
    trace.WriteRecordStart(settings, "I", "M", &hr, {});
    trace.WriteRecordEnd();
  }
  const std::string text = ReadFile(dir_ / "cut.xml");
  EXPECT_NE(text.find("</Method>\r\n"), std::string::npos);
  EXPECT_EQ(text.find("</TraceRecords>"), std::string::npos);
}

TEST_F(TraceWriterTest, FileThatCannotBeCreatedFailsTheStart) {
  settings_.traceName = dir_ / "missing/run1";
  // A trace name in a folder that does not exist fails the start with this HRESULT, and no file is
  // left open.
  EXPECT_EQ(StartTraceFile(settings_, "Halvex"), MakeHResult(0x80070003u));
  EXPECT_EQ(settings_.state, TraceState::kEnded);
  EXPECT_FALSE(settings_.FileOpen());
  settings_.traceName = dir_ / ".";  // a folder
  // A name that resolves to a folder gives E_ACCESSDENIED.
  EXPECT_EQ(StartTraceFile(settings_, "Halvex"), E_ACCESSDENIED);
}

TEST(TraceFileNames, TraceFilePath) {
  TempFolder dir;
  CurrentDirectory cd(dir.Path());
  const std::string cwd = std::filesystem::current_path().string();
  struct Row {
    const char* traceName;
    std::string expected;
  };
  // Relative names resolve against the current directory, and ".xml" is added only when the file
  // name has no extension; the dot in "sub.d" does not count.
  const Row rows[] = {
      {"run1", cwd + "/run1.xml"},
      {"run1.log", cwd + "/run1.log"},
      {"sub.d/run1", cwd + "/sub.d/run1.xml"},
      {"/var/tmp/abs", "/var/tmp/abs.xml"},
      {"/var/tmp/abs.txt", "/var/tmp/abs.txt"},
  };
  TraceSettings settings;
  settings.driverIdentifier = "Halvex";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.traceName);
    settings.traceName = row.traceName;
    EXPECT_EQ(TraceFilePath(settings), row.expected);
  }
  settings.traceName.clear();
  settings.startTime = 1781374463;
  // With an empty name the file is named from the identifier and startTime; only the pattern is
  // checked, since the local time zone affects the digits.
  const std::string generated = TraceFilePath(settings);
  EXPECT_TRUE(std::regex_match(generated, std::regex(cwd + "/Halvex_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.xml")))
      << generated;
}

TEST(TraceFileNames, DefaultNameInTheCurrentDirectory) {
  TempFolder dir;
  CurrentDirectory cd(dir.Path());
  TraceSettings settings;
  settings.enabled = true;
  settings.componentFolder = dir.Path();
  ASSERT_EQ(StartTraceFile(settings, "Halvex"), S_OK);
  const std::string name = std::filesystem::path(settings.filePath).filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("Halvex_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.xml"))) << name;
  EXPECT_EQ(std::filesystem::path(settings.filePath).parent_path(), std::filesystem::current_path());
  EXPECT_EQ(ReadFile(settings.filePath).substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
}

TEST(TraceFileNames, StylesheetPath) {
  struct Row {
    const char* transform;
    const char* expected;
  };
  // An empty transform means trace.xslt in the component folder, and a bare name gets ".xslt"
  // there. A name with an extension keeps it. Anything with a folder part is used as given, even
  // when relative.
  const Row rows[] = {
      {"", "/c/trace.xslt"},
      {"mine", "/c/mine.xslt"},
      {"mine.xsl", "/c/mine.xsl"},
      {"sub/mine", "sub/mine"},
      {"/abs/look.xslt", "/abs/look.xslt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.transform);
    EXPECT_EQ(StylesheetPath(row.transform, "/c"), row.expected);
  }
}

TEST(TraceFileNames, ComponentFolderLookup) {
  TempFolder dir;
  // The variable is saved here and restored at the end, so later tests see the environment as it
  // was.
  const char* saved = std::getenv("IVIROOTDIR");
  const std::string previous = saved ? saved : "";
  ::setenv("IVIROOTDIR", dir.Path().c_str(), 1);
  // Under IVIROOTDIR/Components the lookup gives one fixed subfolder when neither exists, and the
  // other once that one exists.
  EXPECT_EQ(DefaultTraceComponentFolder(), dir / "Components/Lindqvale");
  std::filesystem::create_directories(dir / "Components/Tarnell");
  EXPECT_EQ(DefaultTraceComponentFolder(), dir / "Components/Tarnell");
  // An installed lookup replaces the folder search; nullptr brings the default search back.
  SetTraceComponentFolderLookup([] { return std::string("/from/the/store"); });
  EXPECT_EQ(TraceComponentFolder(), "/from/the/store");
  SetTraceComponentFolderLookup(nullptr);
  EXPECT_EQ(TraceComponentFolder(), dir / "Components/Tarnell");
  if (saved)
    ::setenv("IVIROOTDIR", previous.c_str(), 1);
  else
    ::unsetenv("IVIROOTDIR");
}

TEST(TraceValues, ByVariantType) {
  struct Row {
    VARTYPE vt;
    std::uint64_t bits;
    const char* type;
    const char* value;
  };
  double half = 0.5;
  float third = 1.0f / 3.0f;
  std::uint64_t halfBits = 0, thirdBits = 0;
  // Raw bit patterns are stored so AppendTraceValue reads the storage as the type vt names.
  std::memcpy(&halfBits, &half, sizeof half);
  std::memcpy(&thirdBits, &third, sizeof third);
  // Each row shows how one type is printed. VT_UI4 is signed, VT_I1 is unsigned, and VT_R4 gives
  // 15 significant digits of the float widened to double. The by-reference row is read from the
  // given storage as Int32.
  const Row rows[] = {
      {VT_EMPTY, 0, "(unknown)", "(empty)"},
      {VT_NULL, 0, "(unknown)", "(null)"},
      {VT_I2, 0xFFFF, "Int16", "-1"},
      {VT_I4, 0xFFFFFFFE, "Int32", "-2"},
      {VT_INT, 42, "Int32", "42"},
      {VT_UI4, 0xFFFFFFFF, "UInt32", "-1"},
      {VT_I8, 0x8000000000000000ull, "Int64", "-9223372036854775808"},
      {VT_UI8, 0xFFFFFFFFFFFFFFFFull, "UInt64", "18446744073709551615"},
      {VT_I1, 0xFF, "Char", "255"},
      {VT_UI1, 7, "Byte", "7"},
      {VT_UI2, 0xFFFF, "UInt16", "65535"},
      {VT_R4, thirdBits, "Single", "0.333333343267441"},
      {VT_R8, halfBits, "Double", "0.5"},
      {VT_BOOL, 0, "Boolean", "false"},
      {VT_BOOL, 0xFFFF, "Boolean", "true"},
      {VT_VARIANT, 0, "VARIANT", "(variant)"},
      {VT_DISPATCH, 0, "IDispatch", "(interface)"},
      {VT_UNKNOWN, 0, "IUnknown", "(interface)"},
      {VT_DATE, 0, "(unknown)", "(unknown)"},
      {static_cast<VARTYPE>(VT_BYREF | VT_I4), 5, "Int32", "5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "vt " << row.vt);
    EXPECT_STREQ(TraceTypeName(row.vt), row.type);
    std::string text;
    AppendTraceValue(text, row.vt, &row.bits);
    EXPECT_EQ(text, row.value);
  }
}

}  // namespace
}  // namespace halvx::trace::test
