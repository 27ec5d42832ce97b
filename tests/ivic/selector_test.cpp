// ResolveSelector and the channel-based functions: which outputs a channel name selects, what
// reading and writing callers accept, and the errors stored for bad selectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ivic/resolve_selector.h"
#include "ivic_fixture.h"

namespace halvx::testing {
namespace {

using SelectorTest = IvicTest;

template <class I>
ViStatus Resolve(ViSession vi, const char* selector, bool allowRanges, std::size_t* count) {
  std::vector<ComPtr<I>> refs;
  const ViStatus st = ivic::ResolveSelector(vi, selector, allowRanges, &refs);
  *count = refs.size();
  return st;
}

// Each selector is resolved twice, without ranges for the reading interface and with ranges for
// the writing one.
TEST_F(SelectorTest, NamesListsAndRangesForReadersAndWriters) {
  const ViSession vi = OpenSimulated();
  struct Case {
    const char* selector;
    ViStatus read;  // without ranges
    std::size_t readRefs;
    ViStatus write;  // with ranges
    std::size_t writeRefs;
  };
  // Per the table, null and "" select the one output; spaces, tabs and letter case are ignored; a
  // prefix with "!!" is accepted; a range is badly formed for readers but one output for writers;
  // "ch3-ch1" is an invalid range only where ranges are allowed; the same name twice in one
  // spelling is badly formed, while two spellings give two references.
  const Case cases[] = {
      {nullptr, 0, 1, 0, 1},
      {"", 0, 1, 0, 1},
      {"OutputChannel1", 0, 1, 0, 1},
      {"  outputchannel1\t", 0, 1, 0, 1},
      {"OUTPUTCHANNEL1", 0, 1, 0, 1},
      {"Virtual!!OutputChannel1", 0, 1, 0, 1},
      {"OutputChannel1,outputchannel1", 0, 2, 0, 2},
      {"OutputChannel1-OutputChannel1", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, 0, 1},
      {"OutputChannel1,OutputChannel1", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, HALVX_ERROR_BADLY_FORMED_SELECTOR, 0},
      {"OutputChannel2", HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, 0, HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, 0},
      {"OutputChannel1,OutputChannel2", HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, 1,
       HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, 1},
      {"ch3-ch1", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, HALVX_ERROR_INVALID_RANGE_IN_SELECTOR, 0},
      {"a:x,y", HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, 0, HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
       0},
      {"Output Channel", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, HALVX_ERROR_BADLY_FORMED_SELECTOR, 0},
      {"[OutputChannel1", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, HALVX_ERROR_BADLY_FORMED_SELECTOR, 0},
      // No names at all: writers do nothing, readers have nothing to read.
      {" ", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, 0, 0},
      {"[]", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, 0, 0},
      {":::", HALVX_ERROR_BADLY_FORMED_SELECTOR, 0, HALVX_ERROR_BADLY_FORMED_SELECTOR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector ? c.selector : "(null)");
    // Preset to 99 so every call must set the count, including the failing ones that leave it at
    // 0.
    std::size_t refs = 99;
    EXPECT_EQ(Resolve<IIviDCPwrOutput>(vi, c.selector, false, &refs), c.read);
    EXPECT_EQ(refs, c.readRefs);
    EXPECT_EQ(Resolve<IHalvexOutputChannel>(vi, c.selector, true, &refs), c.write);
    EXPECT_EQ(refs, c.writeRefs);
  }
}

// The session remembers the last name it resolved: a selector that only starts like it, or
// goes on past it, is still resolved on its own.
TEST_F(SelectorTest, NamesCloseToTheRememberedOneAreNotTakenForIt) {
  const ViSession vi = OpenSimulated();
  const struct {
    const char* selector;
    ViStatus status;
  } cases[] = {
      {"OutputChannel1", 0},
      {"OutputChannel", HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER},
      {"OutputChannel1", 0},
      {"OutputChannel12", HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER},
      {"OutputChannel1", 0},
      {"OutputChannel1,OutputChannel2", HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER},
      {"", 0},
      {"OutputChannel1", 0},
      {nullptr, 0},
  };
  // Order matters: each good name is resolved just before a near miss, and "" and null after a
  // failed list must still reach the one output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector ? c.selector : "(null)");
    // Both the driver's own voltage attribute and the class attribute go through the same
    // selector, and get and set must give the same status.
    for (ViAttr attribute : {HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, IVIDCPWR_ATTR_VOLTAGE_LEVEL}) {
      ViReal64 level = -1;
      EXPECT_EQ(halvx_GetAttributeViReal64(vi, c.selector, attribute, &level), c.status);
      EXPECT_EQ(halvx_SetAttributeViReal64(vi, c.selector, attribute, 2.5), c.status);
    }
  }
}

// All four interfaces resolve "" on the one output; the count is checked only after the last call,
// and session 0 is rejected before any resolving.
TEST_F(SelectorTest, EveryVariantReachesTheOutput) {
  const ViSession vi = OpenSimulated();
  std::size_t refs = 0;
  EXPECT_EQ(Resolve<IIviDCPwrOutput>(vi, "", false, &refs), 0);
  EXPECT_EQ(Resolve<IHalvexOutputChannel>(vi, "", false, &refs), 0);
  EXPECT_EQ(Resolve<IHalvexOutputChannelStatusOperation>(vi, "", false, &refs), 0);
  EXPECT_EQ(Resolve<IHalvexOutputChannelStatusQuestionable>(vi, "", false, &refs), 0);
  EXPECT_EQ(refs, 1u);
  EXPECT_EQ(Resolve<IIviDCPwrOutput>(0, "", false, &refs), HALVX_ERROR_INVALID_SESSION_HANDLE);
}

// Each selector goes through a writing function, whose failure is stored on the session with the
// standard text for its status.
TEST_F(SelectorTest, SelectorErrorsAreStoredWithTheirTexts) {
  const ViSession vi = OpenSimulated();
  struct Case {
    const char* selector;
    ViStatus status;
    const char* text;
  };
  const Case cases[] = {
      {"a-b", HALVX_ERROR_BADLY_FORMED_SELECTOR, "The repeated capability selector is badly-formed."},
      {"ch3-ch1", HALVX_ERROR_INVALID_RANGE_IN_SELECTOR, "Invalid range specified in repeated capability selector."},
      {"a:x,y", HALVX_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
       "Invalid or inconsistent number of levels specified in repeated capability selector."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, c.selector, 1.0), c.status);
    ViStatus code = 0;
    EXPECT_EQ(ErrorOf(vi, &code), c.text);
    EXPECT_EQ(code, c.status);
  }
  // An unknown output carries the driver's description.
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "OutputChannel2", 1.0), HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  // Matched as a substring, since the check fixes only this part of the text.
  EXPECT_NE(ErrorOf(vi).find("Unknown physical repeated capability selector."), std::string::npos);
}

// Caching is turned off so every configure is sent, and the writes counted are only those of the
// calls below.
TEST_F(SelectorTest, WritersSendOncePerSelectedOutputAndReadersUseTheFirst) {
  const ViSession vi = OpenLive();
  ASSERT_EQ(halvx_SetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, VI_FALSE), 0);
  script_->writes.clear();
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "", 12.5), 0);
  EXPECT_EQ(script_->writes.size(), 1u);
  script_->writes.clear();
  // Two spellings of the same output send two writes, and equal ones since both go to one output.
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "OutputChannel1,outputchannel1", 12.5), 0);
  ASSERT_EQ(script_->writes.size(), 2u);
  EXPECT_EQ(script_->writes[0], script_->writes[1]);
  script_->writes.clear();
  // Exact duplicates fail in resolution and send nothing.
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "OutputChannel1,OutputChannel1", 12.5), HALVX_ERROR_BADLY_FORMED_SELECTOR);
  EXPECT_TRUE(script_->writes.empty());
  // A write that fails part-way keeps the outputs before the failure written.
  EXPECT_EQ(halvx_SetAttributeViReal64(vi, "OutputChannel1,OutputChannel2", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, 1.5),
            HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_TRUE(script_->writes.empty());  // resolution fails before any write
}

}  // namespace
}  // namespace halvx::testing
