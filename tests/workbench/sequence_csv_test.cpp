// The sequence file reader: what it accepts, and a table of malformed files, each refused with
// the line it is about; files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "halvx/result_codes.h"
#include "halvx/workbench.hpp"
#include "support/error_info_reader.h"

namespace halvx::testing {
namespace {

using workbench::Sequence;
using workbench::Step;

// Two step lists match only if they are the same length and every step's four fields are equal.
// The comparison is exact, not approximate, because text like ".5" and "5e-1" must parse to the
// same double as 0.5.
bool Same(const std::vector<Step>& a, const std::vector<Step>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].voltage != b[i].voltage || a[i].current != b[i].current || a[i].dwell != b[i].dwell ||
        a[i].ramp != b[i].ramp)
      return false;
  return true;
}

// A Step is written as {voltage, current, dwell, ramp}; files without a ramp column, or with that
// field left empty, give a ramp of 0.
TEST(SequenceCsv, ReadsTheStepsOfWellFormedFiles) {
  const struct {
    const char* label;
    std::string text;
    std::vector<Step> steps;
  } cases[] = {
      {"three columns", "voltage,current,dwell\n5,1,2\n0,0.5,0.25\n", {{5, 1, 2, 0}, {0, 0.5, 0.25, 0}}},
      {"ramp column, one left empty",
       "voltage,current,dwell,ramp\n12,1.5,1,4\n3,1,0,\n",
       {{12, 1.5, 1, 4}, {3, 1, 0, 0}}},
      {"CRLF, byte-order mark, no final line break",
       "\xEF\xBB\xBFvoltage,current,dwell\r\n1,2,3\r\n4,5,6",
       {{1, 2, 3, 0}, {4, 5, 6, 0}}},
      {"comments, blank lines, blanks around fields, header in capitals",
       "# burn-in\n\n Voltage , CURRENT,\tdwell \n  # warm up\n 1 , 2 ,3\n\n",
       {{1, 2, 3, 0}}},
      {"exponents and bare fractions", "voltage,current,dwell\n1e1,5e-1,.5\n", {{10, 0.5, 0.5, 0}}},
      {"minus zero is zero", "voltage,current,dwell\n-0,0,0\n", {{0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sequence sequence;
    // On failure, the error description is printed with the assertion so the parser's complaint
    // shows.
    ASSERT_EQ(Sequence::FromCsvText(c.text, &sequence), S_OK) << TakeErrorInfo().description;
    EXPECT_TRUE(Same(sequence.Steps(), c.steps));
    // Everything the reader accepts here must also pass Validate.
    EXPECT_EQ(sequence.Validate(), S_OK);
  }
}

TEST(SequenceCsv, RefusesMalformedFilesNamingTheLine) {
  const std::string header = "voltage,current,dwell\n";
  const struct {
    const char* label;
    std::string text;
    const char* message;  // the whole description
  } cases[] = {
      {"empty file", "",
       "steps.csv:1: empty file: expected the header voltage,current,dwell[,ramp] and at least one step"},
      {"only comments", "# nothing\n\n",
       "steps.csv:2: empty file: expected the header voltage,current,dwell[,ramp] and at least one step"},
      {"header missing", "5,1,2\n",
       "steps.csv:1: the first line must be the header voltage,current,dwell[,ramp], not '5,1,2'"},
      {"header misspelt", "volts,current,dwell\n5,1,2\n",
       "steps.csv:1: the first line must be the header voltage,current,dwell[,ramp], not 'volts,current,dwell'"},
      {"header too short", "voltage,current\n5,1\n",
       "steps.csv:1: the first line must be the header voltage,current,dwell[,ramp], not 'voltage,current'"},
      {"header too long", "voltage,current,dwell,ramp,note\n",
       "steps.csv:1: the first line must be the header voltage,current,dwell[,ramp], not "
       "'voltage,current,dwell,ramp,note'"},
      {"columns out of order", "current,voltage,dwell\n",
       "steps.csv:1: the first line must be the header voltage,current,dwell[,ramp], not 'current,voltage,dwell'"},
      {"header only", header, "steps.csv:1: no steps after the header"},
      {"header and comments only", header + "\n# later\n", "steps.csv:3: no steps after the header"},
      {"missing column", header + "5,1,2\n5,1\n", "steps.csv:3: missing column dwell (3 expected, 2 found)"},
      {"semicolons", header + "5;1;2\n", "steps.csv:2: missing column current (3 expected, 1 found)"},
      {"extra column", header + "5,1,2,4\n", "steps.csv:2: 4 columns, but the header names 3"},
      {"decimal comma", header + "5,1,2,5\n", "steps.csv:2: 4 columns, but the header names 3"},
      {"empty value", header + "5,,2\n", "steps.csv:2: missing value for current"},
      {"word", header + "five,1,2\n", "steps.csv:2: bad number 'five' for voltage"},
      {"two points", header + "5,1.2.3,2\n", "steps.csv:2: bad number '1.2.3' for current"},
      {"unit after the number", header + "5,1,2s\n", "steps.csv:2: bad number '2s' for dwell"},
      {"plus sign", header + "+5,1,2\n", "steps.csv:2: bad number '+5' for voltage"},
      {"hex", header + "0x10,1,2\n", "steps.csv:2: bad number '0x10' for voltage"},
      {"nan", header + "5,nan,2\n", "steps.csv:2: bad number 'nan' for current"},
      {"infinity", header + "5,1,inf\n", "steps.csv:2: bad number 'inf' for dwell"},
      {"out of range", header + "1e999,1,2\n", "steps.csv:2: bad number '1e999' for voltage"},
      {"quoted", header + "\"5\",1,2\n", "steps.csv:2: bad number '\"5\"' for voltage"},
      {"control bytes shown escaped", header + "5,1\x01,2\n", "steps.csv:2: bad number '1\\x01' for current"},
      {"negative dwell", header + "5,1,-2\n", "steps.csv:2: negative dwell -2"},
      {"negative voltage", header + "-5,1,2\n", "steps.csv:2: negative voltage -5"},
      {"negative ramp", "voltage,current,dwell,ramp\n5,1,2,-0.5\n", "steps.csv:2: negative ramp -0.5"},
      {"bad line after good ones, CRLF", "voltage,current,dwell\r\n1,1,1\r\n2,2,2\r\nx,1,1\r\n",
       "steps.csv:4: bad number 'x' for voltage"},
      {"a long field is cut", header + std::string(100, '9') + "x,1,2\n",
       "steps.csv:2: bad number '9999999999999999999999999999999999999999...' for voltage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The sequence starts with one step so that a refusal that had overwritten it would show up in
    // the size check below.
    Sequence sequence(std::vector<Step>{{1, 1, 1, 0}});
    // The third argument is the name put before ":line:" in each message.
    EXPECT_EQ(Sequence::FromCsvText(c.text, &sequence, "steps.csv"), E_IVI_INVALID_FILE_FORMAT);
    EXPECT_EQ(TakeErrorInfo().description, c.message);
    EXPECT_EQ(sequence.Steps().size(), 1u) << "the sequence is left as it was";
  }
}

// Each test gets its own directory under /tmp. mkdtemp replaces the X's in the buffer in place,
// which is why path is a writable array and not a literal pointer.
class SequenceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/halvx-sequence-XXXXXX";
    ASSERT_NE(::mkdtemp(path), nullptr);
    dir_ = path;
  }
  // Removes the directory and everything written into it, whatever the test left there; the
  // shell's exit status is ignored.
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // Binary mode writes the bytes exactly as given, with no line-ending conversion. The temporary
    // stream is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(SequenceFile, ReadsAFileAndNamesItInItsComplaints) {
  Sequence sequence;
  ASSERT_EQ(Sequence::FromCsvFile(Write("good.csv", "voltage,current,dwell\n3,1,0.5\n"), &sequence), S_OK);
  EXPECT_TRUE(Same(sequence.Steps(), {{3, 1, 0.5, 0}}));
  const std::string bad = Write("bad.csv", "voltage,current,dwell\n3,1\n");
  EXPECT_EQ(Sequence::FromCsvFile(bad, &sequence), E_IVI_INVALID_FILE_FORMAT);
  // Without an explicit name, FromCsvFile uses the path itself as the prefix of its messages.
  EXPECT_EQ(TakeErrorInfo().description, bad + ":2: missing column dwell (3 expected, 2 found)");
}

TEST_F(SequenceFile, FilesThatCannotBeRead) {
  Sequence sequence;
  // A missing file, a directory and an oversized file each map to a different result code, with
  // the system's error text in the description.
  EXPECT_EQ(Sequence::FromCsvFile(dir_ + "/missing.csv", &sequence), E_IVI_FILE_NOT_FOUND);
  EXPECT_NE(TakeErrorInfo().description.find("missing.csv: No such file or directory"), std::string::npos);
  EXPECT_EQ(Sequence::FromCsvFile(dir_, &sequence), E_IVI_READING_FILE);
  EXPECT_NE(TakeErrorInfo().description.find("Is a directory"), std::string::npos);
  // 17u << 20 is 17825792 bytes of comment, so the file is over the 16 MiB limit even though
  // everything after the header is a comment.
  const std::string big = Write("big.csv", "voltage,current,dwell\n" + std::string(17u << 20, '#') + "\n");
  EXPECT_EQ(Sequence::FromCsvFile(big, &sequence), E_IVI_INVALID_FILE_FORMAT);
  EXPECT_NE(TakeErrorInfo().description.find("is larger than 16 MiB"), std::string::npos);
  if (::geteuid() != 0) {  // root reads whatever the mode says
    const std::string locked = Write("locked.csv", "voltage,current,dwell\n1,1,1\n");
    // Mode 0 clears every permission bit, so opening the file for reading fails for any user other
    // than root.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(Sequence::FromCsvFile(locked, &sequence), E_IVI_CANNOT_OPEN_FILE);
  }
}

// Validate's messages carry no file name or line, and number steps from 1. The dwell row puts 2e6
// s against the 1e6 s limit.
TEST(SequenceValidate, RefusesStepsNoRunCanMake) {
  const double nan = std::nan("");
  const struct {
    const char* label;
    std::vector<Step> steps;
    const char* message;
  } cases[] = {
      {"no steps", {}, "the sequence has no steps"},
      {"negative current", {{1, 1, 1, 0}, {1, -1, 1, 0}}, "step 2: current -1 must be a number of 0 or more"},
      {"voltage not a number", {{nan, 1, 1, 0}}, "step 1: voltage nan must be a number of 0 or more"},
      {"negative ramp", {{1, 1, 1, -3}}, "step 1: ramp -3 must be a number of 0 or more"},
      {"dwell too long", {{1, 1, 2e6, 0}}, "step 1: dwell 2000000 s is longer than 1000000 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Sequence(c.steps).Validate(), E_IVI_INVALID_VALUE);
    EXPECT_EQ(TakeErrorInfo().description, c.message);
  }
}

}  // namespace
}  // namespace halvx::testing
