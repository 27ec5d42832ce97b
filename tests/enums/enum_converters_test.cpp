// Enumeration converters: the registry's rows and keys, every token table, the model map, and
// the driver's FormatEnum/ParseEnum/GetMaxEnumLength with their error reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enums/enum_command.h"
#include "enums/enum_formatter_impl.h"
#include "enums/enum_registry.h"
#include "enums/fake_error_reporter.h"
#include "halvx/result_codes.h"

namespace halvx::enums {
namespace {

// A registry lookup request: a converter name, a member key of the form "Interface.member" (or
// empty), and whether a converter should be returned.
struct RegistryCase {
  std::string_view name;
  std::string_view key;
  bool found;
};

// The rows show that names and keys match without regard to case ("variant_bool",
// "iiviDCPwrOutput.enabled"). A name can also be rejected by its key: "triggersource" is found
// under IHalvexOutputChannel.TriggerSource but not under IIviDCPwrOutput.TriggerSource.
// Unregistered enums and the empty name give null.
TEST(EnumRegistry, NamesAndKeysSelectConverters) {
  const std::vector<RegistryCase> rows = {
      {"VARIANT_BOOL", "", true},
      {"VARIANT_BOOL", "IIviDCPwrOutput.Enabled", true},
      {"VARIANT_BOOL", "IHalvexStatusOperation.Enable", true},  // the further boolean converter
      {"variant_bool", "iiviDCPwrOutput.enabled", true},
      {"TriggerSource", "IHalvexOutputChannel.TriggerSource", true},
      {"triggersource", "IHalvexOutputChannel.TriggerSource", true},
      {"triggersource", "IIviDCPwrOutput.TriggerSource", false},
      {"TriggerSourceEnum", "", true},
      {"IviDCPwrTriggerSourceEnum", "IIviDCPwrOutput.TriggerSource", true},
      {"IviDCPwrTriggerSource", "IHalvexOutputChannel.TriggerSource", false},
      {"MeasurementType", "IHalvexOutputChannel.Measure", true},
      {"MeasurementTypeEnum", "IIviDCPwrOutput.Measure", false},
      {"IviDCPwrMeasurementTypeEnum", "IIviDCPwrOutput.Measure", true},
      {"HalvexPonStateEnum", "IHalvexOutputChannel.PonState", true},
      {"HalvexPonStateEnum", "IHalvexOutputChannel.VoltageLevel", false},
      {"PonState", "", true},
      {"HalvexStartupPriority", "IHalvexSystemCONFigure.StartupPriority", true},
      {"OneControlEnum", "IHalvexSystemCONFigure.OneControl", true},
      {"StatusLevelPolarity", "IHalvexSystemExternalControl.ProtectionStatusPolarity", true},
      {"HalvexExternalLogicEnum", "IHalvexSystemExternalControl.OutputControlLogic", true},
      {"ExternalSource", "IHalvexSystemExternalControl.CVControl", true},
      {"IviDCPwrCurrentLimitBehaviorEnum", "", false},
      {"RangeTypeEnum", "", false},
      {"IviDCPwrOutputStateEnum", "", false},
      {"VisaFormattedIoType", "", false},
      {"", "", false},
  };
  // Only whether the result is null is compared, so these rows do not say which converter object
  // came back. The trace shows "name / key".
  for (const RegistryCase& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " / " + std::string(row.key));
    EXPECT_EQ(GetEnumCommandConverter(row.name, row.key) != nullptr, row.found);
  }
}

// Converters are compared by address. The empty key returns the same object as
// IHalvexOutputChannel.Enabled, while IIviDCPwrOutput.Enabled and an unregistered key each return
// some other, non-null one. ExternalSource behaves alike: the empty key matches CCControl, and
// CVControl differs.
TEST(EnumRegistry, EachKeyHasItsOwnConverterAndAnEmptyKeyTheFirst) {
  const auto* first = GetEnumCommandConverter("VARIANT_BOOL", "IHalvexOutputChannel.Enabled");
  EXPECT_EQ(GetEnumCommandConverter("VARIANT_BOOL", ""), first);
  EXPECT_NE(GetEnumCommandConverter("VARIANT_BOOL", "IIviDCPwrOutput.Enabled"), first);
  EXPECT_NE(GetEnumCommandConverter("VARIANT_BOOL", "Other.Member"), first);
  EXPECT_NE(GetEnumCommandConverter("VARIANT_BOOL", "Other.Member"), nullptr);
  const auto* cc = GetEnumCommandConverter("ExternalSource", "IHalvexSystemExternalControl.CCControl");
  EXPECT_EQ(GetEnumCommandConverter("ExternalSource", ""), cc);
  EXPECT_NE(GetEnumCommandConverter("ExternalSource", "IHalvexSystemExternalControl.CVControl"), cc);
  // The same request always finds the same process-wide object.
  EXPECT_EQ(GetEnumCommandConverter("HALVEXEXTERNALSOURCEENUM", "ihalvexsystemexternalcontrol.cccontrol"), cc);
}

// One round-trip row: which converter to look up, a value, and the token that value must format to
// and parse back from.
struct TokenCase {
  std::string_view name;
  std::string_view key;
  LONG value;
  std::string_view token;
};

// Each row formats with the empty model and parses with model "HLX-150". The tables listed must
// therefore serve both, and value and token must map to each other in both directions.
TEST(EnumConverters, EveryTableMapsValuesAndTokensBothWays) {
  const std::vector<TokenCase> rows = {
      {"VARIANT_BOOL", "", 0, "0"},
      {"IviDCPwrMeasurementTypeEnum", "IIviDCPwrOutput.Measure", 0, "CURR"},
      {"IviDCPwrMeasurementTypeEnum", "IIviDCPwrOutput.Measure", 1, "VOLT"},
      {"IviDCPwrTriggerSourceEnum", "IIviDCPwrOutput.TriggerSource", 0, "IMM"},
      {"IviDCPwrTriggerSourceEnum", "IIviDCPwrOutput.TriggerSource", 2, "BUS"},
      {"HalvexTriggerSourceEnum", "", 0, "IMM"},
      {"HalvexTriggerSourceEnum", "", 2, "BUS"},
      {"HalvexMeasurementTypeEnum", "", 0, "CURR"},
      {"HalvexMeasurementTypeEnum", "", 1, "VOLT"},
      {"HalvexPonStateEnum", "", 0, "SAFE"},
      {"HalvexPonStateEnum", "", 1, "AUTO"},
      {"HalvexPonStateEnum", "", 2, "FORC"},
      {"HalvexStartupPriorityEnum", "", 0, "CV"},
      {"HalvexStartupPriorityEnum", "", 1, "CC"},
      {"HalvexOneControlEnum", "", 0, "MAST"},
      {"HalvexOneControlEnum", "", 1, "PARA"},
      {"HalvexOneControlEnum", "", 2, "SERI"},
      {"HalvexStatusLevelPolarityEnum", "IHalvexSystemExternalControl.CVStatusPolarity", 0, "NEG"},
      {"HalvexStatusLevelPolarityEnum", "IHalvexSystemExternalControl.OutputStatusPolarity", 1, "POS"},
      {"HalvexExternalLogicEnum", "", 0, "LOW"},
      {"HalvexExternalLogicEnum", "", 1, "HIGH"},
      {"HalvexExternalSourceEnum", "", 0, "NONE"},
      {"HalvexExternalSourceEnum", "", 1, "VOLT"},
      {"HalvexExternalSourceEnum", "", 2, "RESP"},
      {"HalvexExternalSourceEnum", "IHalvexSystemExternalControl.CVControl", 3, "RESN"},
  };
  for (const TokenCase& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.value));
    const IEnumCommandConverter* converter = GetEnumCommandConverter(row.name, row.key);
    ASSERT_NE(converter, nullptr);
    std::string_view token;
    ASSERT_TRUE(converter->ValueToCommand("", row.value, &token));
    EXPECT_EQ(token, row.token);
    // The -99 preset shows that CommandToValue really wrote the parsed value rather than leaving a
    // default that happens to match.
    LONG value = -99;
    ASSERT_TRUE(converter->CommandToValue("HLX-150", row.token, &value));
    EXPECT_EQ(value, row.value);
  }
}

// The boolean converter formats both 1 and -1 to "1" but refuses 2 and 65535. Parsing "1" gives -1
// (VARIANT_TRUE), not 1. Blanks and CR LF around a token are trimmed before matching.
TEST(EnumConverters, BooleanTokens) {
  const IEnumCommandConverter* converter = GetEnumCommandConverter("VARIANT_BOOL", "");
  std::string_view token;
  ASSERT_TRUE(converter->ValueToCommand("", 1, &token));
  EXPECT_EQ(token, "1");
  ASSERT_TRUE(converter->ValueToCommand("", -1, &token));
  EXPECT_EQ(token, "1");
  EXPECT_FALSE(converter->ValueToCommand("", 2, &token));
  EXPECT_FALSE(converter->ValueToCommand("", 65535, &token));  // not a 16-bit value
  LONG value = 0;
  ASSERT_TRUE(converter->CommandToValue("", "1", &value));
  EXPECT_EQ(value, -1);
  ASSERT_TRUE(converter->CommandToValue("", " 0 \r\n", &value));
  EXPECT_EQ(value, 0);
  value = 7;
  EXPECT_FALSE(converter->CommandToValue("", "ON", &value));
  EXPECT_EQ(value, 7);  // untouched on failure
  // The longest boolean token is one character: "0" or "1".
  EXPECT_EQ(converter->GetMaxCommandLength(), 1);
}

// In the class trigger source table, the values 1, 3, 11 and 20 exist with an empty token, so
// formatting them succeeds. 21 lies past the table and fails.
TEST(EnumConverters, ClassTriggerSourceMembersWithoutTokenFormatEmpty) {
  const IEnumCommandConverter* converter =
      GetEnumCommandConverter("IviDCPwrTriggerSourceEnum", "IIviDCPwrOutput.TriggerSource");
  for (LONG v : {1, 3, 11, 20}) {
    SCOPED_TRACE(v);
    // The "x" preset shows that formatting overwrites the token with the empty string.
    std::string_view token = "x";
    ASSERT_TRUE(converter->ValueToCommand("", v, &token));
    EXPECT_EQ(token, "");
  }
  std::string_view token;
  EXPECT_FALSE(converter->ValueToCommand("", 21, &token));
  LONG value = 0;
  // The empty token of the tokenless values cannot be parsed back either.
  EXPECT_FALSE(converter->CommandToValue("", "imm", &value));  // tokens are case-sensitive
  EXPECT_FALSE(converter->CommandToValue("", "", &value));
}

// Tables restricted to models and families: a model's own table wins, a family claims the
// models nobody claimed before, the empty name serves the rest.
TEST(EnumConverters, ModelMapFollowsRestrictions) {
  // The tables are listed in order: the empty name, HLX-110, DefaultFamily, HLX-130, NoSuchFamily.
  // As traced below, HLX-130 keeps its own table even though it comes after the family. HLX-120
  // and HLX-160 fall to the family, and XYZ and "" fall to the empty name.
  std::vector<EnumTableSpec> tables;
  tables.push_back({"", {{0, {"ANY"}}}});
  tables.push_back({"HLX-110", {{0, {"M110"}}}});
  tables.push_back({"DefaultFamily", {{0, {"FAMILY"}}}});
  tables.push_back({"HLX-130", {{0, {"M130"}}}});
  // This table serves no model in this test, but its second token "LONGEST_TOKEN", 13 characters,
  // is still counted in the maximum length below.
  tables.push_back({"NoSuchFamily", {{0, {"NEVER", "LONGEST_TOKEN"}}}});
  const CEnumCommandConverter<LONG> converter(tables);
  struct Row {
    std::string_view model;
    std::string_view token;
  };
  for (const Row& row : {Row{"HLX-110", "M110"}, Row{"HLX-120", "FAMILY"}, Row{"HLX-130", "M130"},
                         Row{"HLX-160", "FAMILY"}, Row{"XYZ", "ANY"}, Row{"", "ANY"}}) {
    SCOPED_TRACE(row.model);
    std::string_view token;
    ASSERT_TRUE(converter.ValueToCommand(row.model, 0, &token));
    EXPECT_EQ(token, row.token);
  }
  EXPECT_EQ(converter.GetMaxCommandLength(), 13);  // counts tables that serve no model too

  // This converter has only a model-restricted table and no empty-name table, so another model
  // such as HLX-150 gets no token at all.
  std::vector<EnumTableSpec> onlyModel;
  onlyModel.push_back({"HLX-140", {{5, {"FIVE", "5"}}}});
  const CEnumCommandConverter<LONG> narrow(onlyModel);
  std::string_view token;
  EXPECT_FALSE(narrow.ValueToCommand("HLX-150", 5, &token));
  LONG value = 0;
  // Parsing "5", the value's second token, shows that any token listed for a value is accepted
  // when parsing, not only the first one.
  ASSERT_TRUE(narrow.CommandToValue("HLX-140", "5", &value));
  EXPECT_EQ(value, 5);
}

// Members are constructed in declaration order, so the fake context and reporter exist before the
// formatter that receives their addresses. A new fixture per test means no call context is left
// over from another test.
class EnumFormatterTest : public ::testing::Test {
 protected:
  testing::FakeErrorReporter reporter_;
  testing::FakeCallContext context_;
  CEnumFormatterImpl formatter_{&context_, &reporter_};
};

// The converter depends on the member set by Enter. "triggersource" resolves only under
// IHalvexOutputChannel. Under IIviDCPwrOutput, the same call is reported as CannotRecover with a
// message that names the enum. The PonState enum is also refused under get_VoltageLevel.
TEST_F(EnumFormatterTest, TokensOnlyInsideTheMemberThatOwnsThem) {
  std::string_view token;
  context_.Enter("IHalvexOutputChannel", "put_TriggerSource");
  ASSERT_EQ(formatter_.FormatEnum("triggersource", 2, &token), S_OK);
  EXPECT_EQ(token, "BUS");
  context_.Enter("IIviDCPwrOutput", "put_TriggerSource");
  EXPECT_EQ(formatter_.FormatEnum("triggersource", 2, &token), E_IVI_CANNOT_RECOVER);
  EXPECT_EQ(reporter_.last.operation, "CannotRecover");
  EXPECT_EQ(reporter_.last.extra, "Unrecognized enum name 'triggersource'.");
  context_.Enter("IHalvexOutputChannel", "get_VoltageLevel");
  EXPECT_EQ(formatter_.FormatEnum("HalvexPonStateEnum", 1, &token), E_IVI_CANNOT_RECOVER);
}

// A class trigger source the instrument has no command for (1, 3 to 20) is refused as a value
// this driver does not support, instead of sending the command with nothing after its blank.
TEST_F(EnumFormatterTest, ClassValueWithoutCommandIsNotSupported) {
  // Value 0 has the token IMM. For a value with an empty token, the failure is reported against
  // parameter "val", with the value written as decimal text.
  context_.Enter("IIviDCPwrOutput", "put_TriggerSource");
  std::string_view token;
  ASSERT_EQ(formatter_.FormatEnum("IviDCPwrTriggerSourceEnum", 0, &token), S_OK);
  EXPECT_EQ(token, "IMM");
  for (LONG value : {1, 3, 20}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(formatter_.FormatEnum("IviDCPwrTriggerSourceEnum", value, &token), E_IVI_VALUE_NOT_SUPPORTED);
    EXPECT_EQ(reporter_.last.operation, "ValueNotSupported");
    EXPECT_EQ(reporter_.last.parameter, "val");
    EXPECT_EQ(reporter_.last.value, std::to_string(value));
  }
}

// Under put_Enabled, a boolean value with no token (2) is an invalid value. The report names
// parameter "nVal" and carries the value formatted as "2".
TEST_F(EnumFormatterTest, ValueWithoutTokenIsAnInvalidValueOfNVal) {
  context_.Enter("IIviDCPwrOutput", "put_Enabled");
  std::string_view token;
  ASSERT_EQ(formatter_.FormatEnum("VARIANT_BOOL", 1, &token), S_OK);
  EXPECT_EQ(token, "1");
  EXPECT_EQ(formatter_.FormatEnum("VARIANT_BOOL", 2, &token), E_IVI_INVALID_VALUE);
  EXPECT_EQ(reporter_.last.operation, "InvalidValue");
  EXPECT_EQ(reporter_.last.parameter, "nVal");
  EXPECT_EQ(reporter_.last.value, "2");
}

// "AUTO\n" is trimmed and parses to 1. " ON" is rejected, and the message quotes it with its
// leading blank. value keeps the -1 from the previous parse. An unknown enum name is
// CannotRecover, not an unexpected response.
TEST_F(EnumFormatterTest, ParseTrimsAndReportsTheUntrimmedText) {
  context_.Enter("IHalvexOutputChannel", "get_PonState");
  LONG value = -1;
  ASSERT_EQ(formatter_.ParseEnum("HalvexPonStateEnum", "AUTO\n", &value), S_OK);
  EXPECT_EQ(value, 1);
  context_.Enter("IHalvexOutputChannel", "get_Enabled");
  ASSERT_EQ(formatter_.ParseEnum("VARIANT_BOOL", "1", &value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(formatter_.ParseEnum("VARIANT_BOOL", " ON", &value), E_IVI_UNEXPECTED_RESPONSE);
  EXPECT_EQ(reporter_.last.extra, "Unexpected value ' ON' for enum 'VARIANT_BOOL'.");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(formatter_.ParseEnum("NoSuchEnum", "1", &value), E_IVI_CANNOT_RECOVER);
}

// The first call runs with no Enter, so the context reports no call and the formatter takes the
// name's first converter. SetModel("HLX-150") does not stop it from returning RESP.
TEST_F(EnumFormatterTest, ModelDoesNotHideTablesAndNoCallMeansFirstConverter) {
  std::string_view token;
  formatter_.SetModel("HLX-150");
  ASSERT_EQ(formatter_.FormatEnum("HalvexExternalSourceEnum", 2, &token), S_OK);  // no call: first converter
  EXPECT_EQ(token, "RESP");
  formatter_.SetModel("");
  ASSERT_EQ(formatter_.FormatEnum("HalvexOneControlEnum", 2, &token), S_OK);
  EXPECT_EQ(token, "SERI");
}

// These lengths are the longest token of each converter: "1", the three-letter trigger tokens, and
// the four-letter external-source tokens. IviDCPwrOutputStateEnum, which the registry does not
// return, still yields S_OK with length 0.
TEST_F(EnumFormatterTest, LongestToken) {
  struct Row {
    std::string_view name;
    LONG length;
  };
  for (const Row& row : {Row{"VARIANT_BOOL", 1}, Row{"IviDCPwrTriggerSourceEnum", 3},
                         Row{"HalvexExternalSourceEnum", 4}, Row{"IviDCPwrOutputStateEnum", 0}}) {
    SCOPED_TRACE(row.name);
    LONG length = -1;
    ASSERT_EQ(formatter_.GetMaxEnumLength(row.name, &length), S_OK);
    EXPECT_EQ(length, row.length);
  }
  // Under get_PonState, where no external-source converter applies, the formatter still returns
  // S_OK with length 0, and count 0 shows that nothing was reported.
  context_.Enter("IHalvexOutputChannel", "get_PonState");
  LONG length = -1;
  ASSERT_EQ(formatter_.GetMaxEnumLength("HalvexExternalSourceEnum", &length), S_OK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(reporter_.count, 0);
}

}  // namespace
}  // namespace halvx::enums
