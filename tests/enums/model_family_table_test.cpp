// The supported-model table and the driver's model tests.
#include "enums/model_family_table.h"

#include <gtest/gtest.h>

#include <string>

#include "enums/fake_error_reporter.h"
#include "halvx/result_codes.h"

namespace halvx::enums {
namespace {

// Joining the rows with commas must reproduce kSupportedInstrumentModels exactly, so the table's
// order and the published list have to change together; every row must also name DefaultFamily.
TEST(ModelFamilyTable, SupportedModelsInOrder) {
  std::string joined;
  for (const ModelFamily& row : ModelFamilyTable::Entries()) {
    if (!joined.empty()) joined += ',';
    joined += row.model;
    EXPECT_EQ(row.family, "DefaultFamily");
  }
  EXPECT_EQ(joined, kSupportedInstrumentModels);
  EXPECT_TRUE(ModelFamilyTable::IsKnownModel(kDefaultModel));
}

TEST(ModelFamilyTable, LookupsAreExactAndCaseSensitive) {
  struct Row {
    std::string_view model;
    std::string_view family;
    bool known;
    bool inFamily;
  };
  // Each row checks both lookups: a lowercase name, a trailing space and an unlisted model are all
  // unknown, a family name differing only in case fails the family test even for a known model,
  // and an empty model is neither.
  for (const Row& row : {Row{"HLX-110", "DefaultFamily", true, true}, Row{"HLX-160", "DefaultFamily", true, true},
                         Row{"hlx-110", "DefaultFamily", false, false}, Row{"HLX-110 ", "DefaultFamily", false, false},
                         Row{"HLX-170", "DefaultFamily", false, false}, Row{"HLX-120", "defaultfamily", true, false},
                         Row{"", "", false, false}}) {
    SCOPED_TRACE(std::string(row.model) + "/" + std::string(row.family));
    EXPECT_EQ(ModelFamilyTable::IsKnownModel(row.model), row.known);
    EXPECT_EQ(ModelFamilyTable::IsModelInFamily(row.model, row.family), row.inFamily);
  }
  EXPECT_EQ(ModelFamilyTable::FamilyOf("HLX-130"), "DefaultFamily");
  EXPECT_TRUE(ModelFamilyTable::IsKnownFamily("DefaultFamily"));
  // IsKnownFamily matches family names only, so a listed model name is not accepted as a family.
  EXPECT_FALSE(ModelFamilyTable::IsKnownFamily("HLX-130"));
}

// Each driver test takes the initialized flag first and answers false whenever it is false, even
// for a model the table knows.
TEST(ModelFamilyTable, DriverModelTestsAreFalseUntilInitialized) {
  EXPECT_TRUE(IsModelSupported(true, "HLX-150"));
  EXPECT_FALSE(IsModelSupported(false, "HLX-150"));
  EXPECT_FALSE(IsModelSupported(true, "XYZ"));
  EXPECT_TRUE(IsCurrentModelInFamily(true, "HLX-120", "DefaultFamily"));
  EXPECT_FALSE(IsCurrentModelInFamily(false, "HLX-120", "DefaultFamily"));
  EXPECT_TRUE(IsCurrentModel(true, "HLX-120", "HLX-120"));
  EXPECT_FALSE(IsCurrentModel(false, "HLX-120", "HLX-120"));
}

// An unknown model returns E_IVI_ID_QUERY_FAILED and records the operation IdQueryFailed with the
// model in the extra text, while a known one leaves the reporter's count at zero.
TEST(ModelFamilyTable, IdQueryRejectsAnUnknownModel) {
  testing::FakeErrorReporter reporter;
  EXPECT_EQ(CheckIdentifiedModel(&reporter, "HLX-150"), S_OK);
  EXPECT_EQ(reporter.count, 0);
  EXPECT_EQ(CheckIdentifiedModel(&reporter, "XYZ"), E_IVI_ID_QUERY_FAILED);
  EXPECT_EQ(reporter.last.operation, "IdQueryFailed");
  EXPECT_EQ(reporter.last.extra, "Unrecognized model: XYZ.");
}

}  // namespace
}  // namespace halvx::enums
