// Qualified names of method descriptors: interface, full stop, member without "get_"/"put_".
#include "errors/call_context.h"

#include <gtest/gtest.h>

#include "error_test_support.h"

namespace halvx::errors {
namespace {

TEST(MethodDescriptorTest, QualifiedNameDropsOnlyAccessorPrefixes) {
  struct Row {
    const char* interfaceName;
    const char* methodName;
    const char* qualified;
  };
  const Row rows[] = {
      {"IIviDCPwrOutput", "put_VoltageLevel", "IIviDCPwrOutput.VoltageLevel"},
      {"IIviDCPwrOutput", "get_VoltageLevel", "IIviDCPwrOutput.VoltageLevel"},
      {"IIviDCPwrOutput", "Measure", "IIviDCPwrOutput.Measure"},
      {"IHalvexSystem", "ResetOutputProtection", "IHalvexSystem.ResetOutputProtection"},
      {"IIviDriver", "get_", "IIviDriver."},    // nothing after the prefix
      {"IIviDriver", "get", "IIviDriver.get"},  // shorter than a prefix
      {"IIviDriver", "", "IIviDriver."},
      {"IIviDriver", "Get_Cache", "IIviDriver.Get_Cache"},  // the prefix is case-sensitive
      {"IIviDriver", "getCache", "IIviDriver.getCache"},
      {"IIviDriver", "put_get_X", "IIviDriver.get_X"},  // one prefix only
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.methodName);
    const MethodDescriptor descriptor(testing::kTestOutputIid, row.interfaceName, row.methodName);
    EXPECT_EQ(descriptor.qualifiedName, row.qualified);
    EXPECT_EQ(descriptor.interfaceName, row.interfaceName);
    EXPECT_EQ(descriptor.methodName, row.methodName);
    EXPECT_EQ(descriptor.interfaceId, testing::kTestOutputIid);
  }
}

}  // namespace
}  // namespace halvx::errors
