// Typed number reads: range checks per destination with their messages, truncation toward zero,
// the discard-rest flag and the read status.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "errors/error_test_support.h"
#include "errors/halvx_error_reporter.h"
#include "halvx/result_codes.h"
#include "io/format/formatted_io.h"
#include "io_format/string_source.h"

namespace halvx::io {
namespace {

using testing::StringSource;

class TypedNumberRead : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    context_.current = &method_;
  }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  // Reads reply into a fresh destination holding 77; *message gets the reported description.
  template <class T>
  HRESULT Read(std::string reply, T* value, std::string* message, bool discardRest = false) {
    StringSource source(std::move(reply));
    *value = 77;
    const HRESULT hr = ReadNumber(&source, &reporter_, discardRest, value);
    *message = errors::testing::TakeThreadErrorInfo().description;
    return hr;
  }

  const errors::MethodDescriptor method_{errors::testing::kTestOutputIid, "IHalvexTest", "ReadNumberTest"};
  errors::testing::FakeCallContext context_;
  errors::CHalvexErrorReporter reporter_{errors::testing::kTestDriverClass, &context_};
};

TEST_F(TypedNumberRead, RangesAndMessages) {
  struct Row {
    const char* destination;
    const char* reply;
    HRESULT status;
    double stored;
    const char* shown;  // the value in the message, when one is reported
  };
  const Row rows[] = {
      {"BYTE", "255.9", E_HALVEX_IO_GENERAL, 77, "2.559000e+02"},
      {"BYTE", "254.9", S_OK, 254, ""},
      {"BYTE", "-0.5", E_HALVEX_IO_GENERAL, 77, "-5.000000e-01"},
      {"BYTE", "0", S_OK, 0, ""},
      {"short", "-32768", S_OK, -32768, ""},
      {"short", "-32768.5", E_HALVEX_IO_GENERAL, 77, "-3.276850e+04"},
      {"short", "32767.2", E_HALVEX_IO_GENERAL, 77, "3.276720e+04"},
      {"short", "-12.7", S_OK, -12, ""},
      {"long", "2147483647", S_OK, 2147483647, ""},
      {"long", "2147483648", E_HALVEX_IO_GENERAL, 77, "2.147484e+09"},
      {"long", "-2147483648", S_OK, -2147483648.0, ""},
      {"long", "1e10", E_HALVEX_IO_GENERAL, 77, "1.000000e+10"},
      {"single-precision float", "1e39", E_HALVEX_IO_GENERAL, 77, "1.000000e+39"},
      {"single-precision float", "-1e-39", E_HALVEX_IO_GENERAL, 77, "-1.000000e-39"},
      {"single-precision float", "1e-310", S_OK, 0, ""},
      {"single-precision float", "2.5", S_OK, 2.5, ""},
      {"double", "1e300", S_OK, 1e300, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.destination) + " <- " + row.reply);
    std::string message;
    double stored = 0;
    HRESULT hr = E_FAIL;
    const std::string type = row.destination;
    if (type == "BYTE") {
      std::uint8_t v;
      hr = Read(row.reply, &v, &message);
      stored = v;
    } else if (type == "short") {
      std::int16_t v;
      hr = Read(row.reply, &v, &message);
      stored = v;
    } else if (type == "long") {
      std::int32_t v;
      hr = Read(row.reply, &v, &message);
      stored = v;
    } else if (type == "single-precision float") {
      float v;
      hr = Read(row.reply, &v, &message);
      stored = v;
    } else {
      double v;
      hr = Read(row.reply, &v, &message);
      stored = v;
    }
    EXPECT_EQ(hr, row.status);
    EXPECT_EQ(stored, row.stored);
    if (row.status == S_OK) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find(std::string("Overflow or underflow reading value of '") + row.shown + "' into a " +
                             row.destination + "."),
                std::string::npos)
          << message;
    }
  }
}

// SCPI's special numbers: infinities and NaN for float and double; no integer answer, so the
// integer destinations fail as a reply that does not fit, with nothing reported or stored.
TEST_F(TypedNumberRead, SpecialNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* reply;
    double value;  // as delivered to float and double; NaN for not-a-number
  };
  const Row rows[] = {
      {"9.9E37", inf},  {"+9.9E+37", inf},     {"9.90000E+37", inf}, {"-9.9E37", -inf},
      {"9.91E37", NAN}, {"-9.91000E+37", NAN}, {"9.910E+37 V", NAN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    std::string message;
    double d = 0;
    float f = 0;
    ASSERT_TRUE(SUCCEEDED(Read(row.reply, &d, &message)));
    ASSERT_TRUE(SUCCEEDED(Read(row.reply, &f, &message)));
    EXPECT_EQ(message, "");
    if (std::isnan(row.value)) {
      EXPECT_TRUE(std::isnan(d)) << d;
      EXPECT_TRUE(std::isnan(f)) << f;
    } else {
      EXPECT_EQ(d, row.value);
      EXPECT_EQ(f, static_cast<float>(row.value));
    }
    std::uint8_t b = 0;
    std::int16_t h = 0;
    std::int32_t i = 0;
    EXPECT_EQ(Read(row.reply, &b, &message), E_UNEXPECTED);
    EXPECT_EQ(Read(row.reply, &h, &message), E_UNEXPECTED);
    EXPECT_EQ(Read(row.reply, &i, &message), E_UNEXPECTED);
    EXPECT_EQ(message, "");
    EXPECT_EQ(b, 77);
    EXPECT_EQ(h, 77);
    EXPECT_EQ(i, 77);
  }
  // A large value that is no special number keeps its size and its range check.
  std::string message;
  double d = 0;
  EXPECT_EQ(Read("9.95E37", &d, &message), S_OK);
  EXPECT_EQ(d, 9.95e37);
  std::int32_t i = 0;
  EXPECT_EQ(Read("9.95E37", &i, &message), E_HALVEX_IO_GENERAL);
  EXPECT_NE(message.find("'9.950000e+37' into a long."), std::string::npos) << message;
}

TEST_F(TypedNumberRead, StatusAndDiscard) {
  std::string message;
  double value = 0;
  EXPECT_EQ(Read("12.5V", &value, &message), MoreData);
  EXPECT_EQ(value, 12.5);
  EXPECT_EQ(Read("12.5V", &value, &message, true), S_OK);
  EXPECT_EQ(value, 12.5);
  EXPECT_EQ(Read("  -3", &value, &message), S_OK);
  EXPECT_EQ(value, -3);
  // No number: the format engine's code, nothing reported, nothing stored.
  EXPECT_EQ(Read("V", &value, &message), E_UNEXPECTED);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(message, "");
  // Width 100: a longer number is cut there.
  StringSource source(std::string(120, '1'));
  double x = 0;
  EXPECT_EQ(ScanNumber(&source, &x), MoreData);
  EXPECT_EQ(source.Remaining(), 20u);
  std::int32_t out = 0;
  EXPECT_EQ(ReadNumber<std::int32_t>(nullptr, &reporter_, false, &out), E_INVALIDARG);
  StringSource one("1");
  EXPECT_EQ(ReadNumber<std::int32_t>(&one, nullptr, false, &out), E_INVALIDARG);
}

}  // namespace
}  // namespace halvx::io
