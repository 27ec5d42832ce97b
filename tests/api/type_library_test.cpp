// The type information generated from the IDL: what a type library answers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api/type_library.h"
#include "halvx/interfaces.h"
#include "halvx/result_codes.h"

namespace halvx::api::typelib {
namespace {

// The library header and the two coclasses are checked against fixed numbers: 24 interfaces in the
// library, 19 on Halvex and 5 on HalvexOutputChannel. These are equality checks, so adding or
// removing an interface in the IDL means updating them.
TEST(TypeLibrary, LibraryAndClasses) {
  const LibraryInfo& lib = Library();
  EXPECT_STREQ(lib.name, "HalvexLib");
  EXPECT_STREQ(lib.version, "1.0");
  EXPECT_EQ(lib.lcid, 1033);
  EXPECT_STREQ(lib.help, "IVI Halvex 1.0 Type Library");
  EXPECT_STREQ(lib.helpFile, "Halvex.chm");
  EXPECT_EQ(lib.interfaces.size(), 24u);  // nine IVI interfaces and fifteen of the instrument's own

  // FindCoclass looks a class up by its name. The ASSERT ends the test before a null result could
  // be dereferenced in the lines below.
  const CoclassInfo* driver = FindCoclass("Halvex");
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->interfaces.size(), 19u);
  EXPECT_STREQ(driver->defaultInterface, "IHalvex");
  // CLSID_Halvex comes from the interfaces header, so this ties the generated table to the
  // constant the code uses. Inside EXPECT_TRUE, a failure shows only the expression, not the two
  // GUIDs.
  EXPECT_TRUE(driver->clsid == CLSID_Halvex);
  const CoclassInfo* channel = FindCoclass("HalvexOutputChannel");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->interfaces.size(), 5u);
  EXPECT_STREQ(channel->help, "IviDCPwrOutputChannel repeated capability class.");
  // Every interface a class names is described.
  for (const CoclassInfo& c : lib.coclasses)
    for (const char* name : c.interfaces) EXPECT_NE(FindInterface(name), nullptr) << name;
}

// Each row fixes a member's slot and dispatch id as the generated table records them, looked up by
// interface name and method name.
TEST(TypeLibrary, MembersBySlotAndDispatchId) {
  struct Row {
    const char* itf;
    const char* method;
    int slot;
    std::uint32_t dispid;
  };
  const Row rows[] = {
      {"IHalvex", "get_Outputs", 9, 0x60020000},
      {"IHalvex", "get_Trigger", 12, 0x60020003},
      {"IHalvexOutputs", "get_Name", 5, 0x60010002},
      {"IHalvexOutputChannel", "MeasureAll", 7, 0x60010004},
      {"IHalvexOutputChannel", "put_CurrentLimit", 9, 0x60010005},
      {"IHalvexOutputChannel", "get_Enabled", 10, 0x60010007},
      {"IHalvexOutputChannel", "get_Status", 26, 0x60010017},
      {"IHalvexOutputChannel", "put_PonState", 28, 0x60010018},
      {"IHalvexOutputChannelStatusQuestionable", "get_Condition", 5, 0x60010002},
      {"IHalvexSystem", "get_DirectIO", 12, 0x60010009},
      {"IHalvexSystem", "put_RecallConfirmation", 16, 0x6001000C},
      {"IHalvexSystemExternalControl", "get_CVControl", 17, 0x6001000E},
      {"IHalvexStatusStandardEvent", "get_Event", 5, 0x60010002},
      {"IHalvexTrigger", "SendSoftwareTrigger", 5, 0x60010002},
  };
  // SCOPED_TRACE labels each failure "Interface.method". An ASSERT inside the loop ends the whole
  // test at the first missing interface or member.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.itf) + "." + row.method);
    const InterfaceInfo* itf = FindInterface(row.itf);
    ASSERT_NE(itf, nullptr);
    const MemberInfo* found = nullptr;
    // The loop does not break, so if two members share a method name, the last one is checked.
    for (const MemberInfo& m : itf->members)
      if (std::string(m.methodName) == row.method) found = &m;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->slot, row.slot);
    EXPECT_EQ(found->dispid, row.dispid);
  }
  // The same table is reached a second way: by IID through IidOf, then by dispatch id alone. With
  // no kind given, the member found must carry the property name WatchDogDelay.
  const InterfaceInfo* channel = FindInterface(IidOf<IHalvexOutputChannel>());
  ASSERT_NE(channel, nullptr);
  const MemberInfo* watchdog = FindMember(*channel, 0x60010015);
  ASSERT_NE(watchdog, nullptr);
  EXPECT_STREQ(watchdog->name, "WatchDogDelay");
  // The help text must contain the list of allowed delays word for word. find checks for a
  // substring, so other text around it is allowed.
  EXPECT_NE(std::string(watchdog->help).find("0 (OFF), 1, 3, 10, 30, 100, 300, 1000, 3000."), std::string::npos);
  // With MemberKind::kPut, the lookup must return the setter of that dispatch id, whose single
  // parameter is an input.
  const MemberInfo* put = FindMember(*channel, 0x60010015, MemberKind::kPut);
  ASSERT_NE(put, nullptr);
  EXPECT_STREQ(put->methodName, "put_WatchDogDelay");
  ASSERT_EQ(put->params.size(), 1u);
  EXPECT_EQ(put->params[0].direction, ParamDirection::kIn);
}

// Enum members are checked by index, so their order in the table is part of what is tested. Index
// 2 must be the ResistanceP member with value 2.
TEST(TypeLibrary, EnumerationsAndErrorCodes) {
  const EnumInfo* external = FindEnum("HalvexExternalSourceEnum");
  ASSERT_NE(external, nullptr);
  ASSERT_EQ(external->members.size(), 4u);
  EXPECT_STREQ(external->members[2].name, "HalvexExternalSourceResistanceP");
  EXPECT_EQ(external->members[2].value, 2);
  const EnumInfo* codes = FindEnum("HalvexErrorCodesEnum");
  ASSERT_NE(codes, nullptr);
  // The published codes are the ones the driver returns.
  const HRESULT expected[] = {E_HALVEX_IO_GENERAL, E_HALVEX_IO_TIMEOUT, E_HALVEX_MODEL_NOT_SUPPORTED};
  // The three error codes are compared position by position with the result_codes constants, so
  // both their number and their order are fixed.
  ASSERT_EQ(codes->members.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(codes->members[i].value, expected[i]);
  // Identifiers are unique across the library.
  std::set<std::string> ids;
  for (const InterfaceInfo& i : Library().interfaces)
    EXPECT_TRUE(ids.insert(com::GuidToString(i.iid)).second) << i.name;
  for (const EnumInfo& e : Library().enums) EXPECT_TRUE(ids.insert(com::GuidToString(e.guid)).second) << e.name;
  for (const CoclassInfo& c : Library().coclasses) EXPECT_TRUE(ids.insert(com::GuidToString(c.clsid)).second) << c.name;
}

}  // namespace
}  // namespace halvx::api::typelib
