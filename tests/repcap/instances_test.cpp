// Repeated-capability instances: creation at Initialize and destruction at Close through the
// session hooks, the ownership graph freed in every order (also under LeakSanitizer), nested
// instances, failing factories and hooks, and Item/Count/Name on the registry.
#include <gtest/gtest.h>

#include "errors/call_context.h"
#include "halvx/result_codes.h"
#include "repcap/test_session.h"
#include "support/error_info_reader.h"

namespace halvx::testing {
namespace {

using repcap::CRepCap;
using repcap::RepCapList;

// Each test gets a fresh test session and a count of live objects taken just before it is created;
// TearDown releases the session and requires the count to be back at that baseline, so any
// channel, bank or error record a test leaves alive fails it.
class RepCapInstancesTest : public ::testing::Test {
 protected:
  // Pending error information is an object too, so it is cleared before counting.
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    // Taken before the session exists, so later checks read baseline_ + 1 as "only the fixture's
    // session".
    baseline_ = com::LiveObjectCount();
    // Resets the channel hook counters so the initialized and closed counts each test checks start
    // at zero.
    g_channelHooks = {};
    session_ = CreateTestSession();
    ASSERT_TRUE(session_);
    // Reports name the running API method, as inside the method frame.
    session_->CallContexts().Push(&itemCall_);
  }
  void TearDown() override {
    // Skipped when a test has already released the session itself; otherwise it balances the Push
    // in SetUp.
    if (session_) session_->CallContexts().Pop();
    session_.Reset();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(com::LiveObjectCount(), baseline_) << "objects left behind";
  }

  // Null when the session has no list for the output class, which the tests expect before
  // Initialize, after Close and after a failed Initialize.
  const RepCapList* Outputs() const { return session_->repCaps.Find(repcap::kOutputChannelClassName); }

  // A null name passes a null BSTR rather than an empty one, so the tests can tell the two apart;
  // ReleaseAndGetAddressOf drops whatever the pointer held, so one ComPtr can be reused across
  // calls.
  HRESULT Item(const char* name, ComPtr<ITestChannel>* out) {
    com::Bstr text(name ? name : "");
    return repcap::GetRepCapItem(session_->Outputs(), name ? text.Get() : nullptr, IidOf<ITestChannel>(),
                                 reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
  }

  // Pushed in SetUp and popped in TearDown, so reports raised by Item name get_Item on
  // IHalvexOutputs.
  const errors::MethodDescriptor itemCall_{IidOf<ITestSession>(), "IHalvexOutputs", "get_Item"};
  long baseline_ = 0;
  ComPtr<TestSessionObject> session_;
};

TEST_F(RepCapInstancesTest, InitializeCreatesTheOutputChannelBelowTheSession) {
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  const RepCapList* list = Outputs();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  CRepCap* channel = list->front().Get();
  EXPECT_EQ(channel->PhysicalName(), "OutputChannel1");
  EXPECT_EQ(channel->Index(), 0);
  EXPECT_STREQ(channel->ClassName(), "HalvexOutputChannel");
  EXPECT_EQ(channel->Root(), session_.Get());
  EXPECT_EQ(channel->Parent(), session_.Get());
  EXPECT_TRUE(channel->IsAttached());
  EXPECT_EQ(g_channelHooks.initialized, 1) << "the session reaches its children through AppendChildNodes";
  // Two objects above the baseline: the fixture's session and its one channel.
  EXPECT_EQ(com::LiveObjectCount(), baseline_ + 2);
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST_F(RepCapInstancesTest, CloseDestroysAndDetachesTheInstances) {
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  ComPtr<ITestChannel> held;
  ASSERT_EQ(Item("OutputChannel1", &held), S_OK);
  // A raw pointer stays valid after Close because `held` keeps the channel alive.
  auto* heldNode = static_cast<TestChannel*>(held.Get());

  ASSERT_EQ(session_->CloseCore(), S_OK);
  EXPECT_EQ(g_channelHooks.closed, 1);
  EXPECT_EQ(Outputs(), nullptr);
  EXPECT_TRUE(session_->repCaps.Empty());
  EXPECT_FALSE(heldNode->IsAttached()) << "a channel kept by a client no longer reaches the session";
  EXPECT_EQ(heldNode->Parent(), nullptr);

  // A later Initialize creates the instances anew; the old one stays cut off.
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  ASSERT_NE(Outputs(), nullptr);
  // Compared against the new list's first entry: Initialize built a new channel rather than
  // reattaching the one the client holds.
  EXPECT_NE(Outputs()->front().Get(), heldNode);
  EXPECT_FALSE(heldNode->IsAttached());
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

// The cyclic graph (session owns channels, channels point back) is freed in every order a client
// can produce; TearDown and LeakSanitizer check that nothing is left.
TEST_F(RepCapInstancesTest, CreateAndDestroyCyclesLeaveNothingBehind) {
  // cycle % 2 picks the descriptions and whether a client holds a channel, and cycle % 3 picks how
  // the session ends. Cycle 4, for example, holds a channel, closes and initializes again, then
  // releases the session while it is open.
  constexpr int kCycles = 200;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    ComPtr<TestSessionObject> session = CreateTestSession();
    ASSERT_TRUE(session);
    if (cycle % 2) session->descriptions = kBanks;
    ASSERT_EQ(session->InitializeSimulated(), S_OK);
    ComPtr<ITestChannel> held;
    if (cycle % 2 == 0) {
      com::Bstr name("OutputChannel1");
      ASSERT_EQ(repcap::GetRepCapItem(session->Outputs(), name.Get(), IidOf<ITestChannel>(),
                                      reinterpret_cast<void**>(held.GetAddressOf())),
                S_OK);
    }
    switch (cycle % 3) {
      case 0:  // Close, then release
        ASSERT_EQ(session->CloseCore(), S_OK);
        break;
      case 1:  // Close, Initialize again, release without Close
        ASSERT_EQ(session->CloseCore(), S_OK);
        ASSERT_EQ(session->InitializeSimulated(), S_OK);
        break;
      default:  // released while open
        break;
    }
    session.Reset();
    if (held) {
      EXPECT_FALSE(static_cast<TestChannel*>(held.Get())->IsAttached());
    }
    held.Reset();
    // ASSERT rather than EXPECT, so a leak stops the loop at its first cycle instead of
    // compounding over the remaining ones.
    ASSERT_EQ(com::LiveObjectCount(), baseline_ + 1) << "only the fixture's session remains";
  }
}

TEST_F(RepCapInstancesTest, AChannelHeldByAClientOutlivesItsSession) {
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  ComPtr<ITestChannel> held;
  ASSERT_EQ(Item("", &held), S_OK);
  // The session is released while still initialized, with no Close, and the client's channel must
  // still come out detached.
  session_.Reset();
  auto* node = static_cast<TestChannel*>(held.Get());
  EXPECT_FALSE(node->IsAttached());
  LONG index = -1;
  // A detached channel still answers get_Index from its own stored index.
  EXPECT_EQ(held->get_Index(&index), S_OK);
  EXPECT_EQ(index, 0);
}

TEST_F(RepCapInstancesTest, NestedInstancesAreCreatedAttachedAndDestroyedDepthFirst) {
  session_->descriptions = kBanks;
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  std::vector<session::CNode*> banks;
  // Yields the session's direct children, the two banks; the channels sit one level lower, in each
  // bank's own registry.
  session_->AppendChildNodes(&banks);
  ASSERT_EQ(banks.size(), 2u);
  std::vector<CRepCap*> channels;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    SCOPED_TRACE(i);
    auto* bank = static_cast<CRepCap*>(banks[i]);
    EXPECT_EQ(bank->PhysicalName(), i == 0 ? "BankA" : "BankB");
    EXPECT_EQ(bank->Index(), static_cast<LONG>(i));
    const RepCapList* own = bank->RepCaps().Find(repcap::kOutputChannelClassName);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->size(), 1u);
    CRepCap* channel = own->front().Get();
    EXPECT_EQ(channel->Root(), session_.Get());
    EXPECT_EQ(channel->Parent(), bank);
    channels.push_back(channel);
  }
  EXPECT_EQ(g_channelHooks.initialized, 2);
  // Five objects above the baseline: the session, two banks and two channels.
  EXPECT_EQ(com::LiveObjectCount(), baseline_ + 5);

  // Keep one nested channel alive across Close: it must come out detached.
  ComPtr<IUnknown> keep(channels[1]->GetUnknown());
  ASSERT_EQ(session_->CloseCore(), S_OK);
  EXPECT_EQ(g_channelHooks.closed, 2);
  EXPECT_FALSE(channels[1]->IsAttached());
  // Only the fixture's session and the kept nested channel remain; both banks and the other
  // channel were freed by Close.
  EXPECT_EQ(com::LiveObjectCount(), baseline_ + 2);
}

// Fails on the call whose number is g_failOn (1-based), else creates a channel.
int g_factoryCalls = 0;
// With g_failOn at 0 the counter, which is already 1 after the first increment, never matches, so
// the factory never fails.
int g_failOn = 0;
HRESULT FailingFactory(CRepCap** instance) {
  if (++g_factoryCalls == g_failOn) return E_OUTOFMEMORY;
  return TestChannel::CreateRepCapInstance(instance);
}
// Reports success but yields no instance; the rows below expect Initialize to answer E_UNEXPECTED
// with no error description.
HRESULT NullFactory(CRepCap** instance) {
  *instance = nullptr;
  return S_OK;
}
std::span<const std::string_view> ThreeNames() {
  // The list ends at the empty name, so "NotDeclared" is never created: the last test here expects
  // three instances, ending with "C" at index 2.
  static constexpr std::string_view kNames[] = {"A", "B", "C", "", "NotDeclared"};
  return kNames;
}

TEST_F(RepCapInstancesTest, AFailingFactoryStopsCreationAndRegistersNothing) {
  const repcap::RepCapDescription failing[] = {{"HalvexOutputChannel", "OutputChannel", &FailingFactory, &ThreeNames}};
  const repcap::RepCapDescription nulls[] = {{"HalvexOutputChannel", "OutputChannel", &NullFactory, &ThreeNames}};
  struct Row {
    const char* label;
    std::span<const repcap::RepCapDescription> descriptions;
    int failOn;
    HRESULT expected;
    const char* description;  // of the report, "" for none
  };
  // A factory out of memory is reported as Initialize's allocation failure, with its message.
  const Row rows[] = {
      {"first instance", failing, 1, E_IVI_OUT_OF_MEMORY, "Halvex: Could not allocate necessary memory."},
      {"second instance", failing, 2, E_IVI_OUT_OF_MEMORY, "Halvex: Could not allocate necessary memory."},
      {"factory without instance", nulls, 0, E_UNEXPECTED, ""},
  };
  // In the "second instance" row the first channel was already built before the failure; the
  // live-object check at the end of the row shows it was freed along with the failed Initialize.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    g_factoryCalls = 0;
    g_failOn = row.failOn;
    session_->descriptions = row.descriptions;
    EXPECT_EQ(session_->InitializeSimulated(), row.expected);
    // Taking the record also clears it, and it has to be cleared before the live-object count two
    // lines on, because the record is itself a live object.
    EXPECT_EQ(TakeErrorInfo().description, row.description);  // the record is an object too
    EXPECT_FALSE(session_->IsInitialized());
    EXPECT_EQ(Outputs(), nullptr);
    EXPECT_EQ(com::LiveObjectCount(), baseline_ + 1);
  }
  // The declared list ends at its first empty name.
  g_factoryCalls = 0;
  g_failOn = 0;
  session_->descriptions = failing;
  // failOn is 0, so every factory call succeeds and only the end of the name list stops creation.
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  ASSERT_NE(Outputs(), nullptr);
  EXPECT_EQ(Outputs()->size(), 3u);
  EXPECT_EQ(Outputs()->back()->PhysicalName(), "C");
  EXPECT_EQ(Outputs()->back()->Index(), 2);
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST_F(RepCapInstancesTest, ExtraNamesAreAppendedAndTheirFailureEndsCreation) {
  // Adds one extra name, for the output class only; it is appended after the declared
  // OutputChannel1 and so gets index 1.
  session_->extraNames = [](std::string_view className, std::vector<std::string>* names) {
    if (className == repcap::kOutputChannelClassName) names->push_back("OutputChannel2");
    return S_OK;
  };
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  LONG count = 0;
  ASSERT_EQ(repcap::GetRepCapCount(session_->Outputs(), &count), S_OK);
  EXPECT_EQ(count, 2);
  ComPtr<ITestChannel> second;
  // The lowercase selector still finds "OutputChannel2", so matching ignores case.
  ASSERT_EQ(Item("outputchannel2", &second), S_OK);
  LONG index = -1;
  EXPECT_EQ(second->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  // With two instances the empty name selects none.
  EXPECT_EQ(Item("", &second), E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_EQ(second.Get(), nullptr);
  ASSERT_EQ(session_->CloseCore(), S_OK);

  // A failing extra-names hook makes Initialize return the hook's own result and leaves no list
  // for the class.
  session_->extraNames = [](std::string_view, std::vector<std::string>*) { return E_IVI_CANNOT_RECOVER; };
  EXPECT_EQ(session_->InitializeSimulated(), E_IVI_CANNOT_RECOVER);
  EXPECT_EQ(Outputs(), nullptr);
}

TEST_F(RepCapInstancesTest, CreatingAgainReplacesTheListOfThatClass) {
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  CRepCap* first = Outputs()->front().Get();
  ComPtr<IUnknown> keep(first->GetUnknown());
  // Creating instances again on an initialized session replaces the class's list; `keep` holds the
  // old channel so it can be checked for detachment afterwards.
  ASSERT_EQ(session_->repCaps.CreateInstances(kOutputChannelOnly, session_.Get(), session_.Get()), S_OK);
  ASSERT_EQ(Outputs()->size(), 1u);
  EXPECT_NE(Outputs()->front().Get(), first);
  EXPECT_FALSE(first->IsAttached()) << "the replaced instance is destroyed, not left attached";
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST_F(RepCapInstancesTest, ItemSelectsByTrimmedPhysicalOrVirtualName) {
  // "other" maps to OutputChannel2, which does not exist in this session, so the table below
  // expects it to be unknown.
  session_->virtualNames = {{"ps", "OutputChannel1"}, {"other", "OutputChannel2"}};
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  CRepCap* only = Outputs()->front().Get();
  struct Row {
    const char* name;  // null: a null BSTR
    HRESULT expected;
  };
  // Null, empty and whitespace-only names all select the single instance; names are trimmed and
  // case-insensitive; a "prefix!!" before the physical name is accepted, but a trailing "!!" or
  // the bare repeated-capability name is not.
  const Row rows[] = {
      {nullptr, S_OK},
      {"", S_OK},
      {" \t\r\n\v\f", S_OK},
      {"OutputChannel1", S_OK},
      {"  outputchannel1\t", S_OK},
      {"OUTPUTCHANNEL1", S_OK},
      {"Anything!!OutputChannel1", S_OK},
      {"PS", S_OK},
      {" ps ", S_OK},
      {"OutputChannel2", E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER},
      {"other", E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER},
      {"OutputChannel", E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER},
      {"OutputChannel1!!", E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name ? row.name : "(null)");
    ComPtr<ITestChannel> channel;
    EXPECT_EQ(Item(row.name, &channel), row.expected);
    // Taken on every row so that a report from a failing row cannot carry over into the next row's
    // check.
    const ErrorInfoRecord info = TakeErrorInfo();
    if (row.expected == S_OK) {
      ASSERT_TRUE(channel);
      // Converts the interface pointer to its TestChannel object and then to the CRepCap base, so
      // it can be compared with the registry's entry.
      EXPECT_EQ(static_cast<CRepCap*>(static_cast<TestChannel*>(channel.Get())), only);
    } else {
      EXPECT_FALSE(channel);
      EXPECT_EQ(info.description, "Halvex: Unknown physical repeated capability selector.");
    }
  }
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST_F(RepCapInstancesTest, ItemHandsOutTheRequestedInterface) {
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  com::Bstr name("OutputChannel1");
  ComPtr<ITestChannelExtra> extra;
  ASSERT_EQ(repcap::GetRepCapItem(session_->Outputs(), name.Get(), IidOf<ITestChannelExtra>(),
                                  reinterpret_cast<void**>(extra.GetAddressOf())),
            S_OK);
  EXPECT_EQ(static_cast<TestChannel*>(extra.Get()), Outputs()->front().Get());
  // Preset to non-null to show that E_NOINTERFACE writes null to the output.
  void* unused = reinterpret_cast<void*>(1);
  EXPECT_EQ(repcap::GetRepCapItem(session_->Outputs(), name.Get(), IidOf<ITestUnused>(), &unused), E_NOINTERFACE);
  EXPECT_EQ(unused, nullptr);
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST_F(RepCapInstancesTest, CollectionNeedsAResultPointerAndInstances) {
  // Before Initialize the class has no list.
  LONG count = 7;
  EXPECT_EQ(repcap::GetRepCapCount(session_->Outputs(), &count), E_UNEXPECTED);
  EXPECT_EQ(count, 0);
  com::Bstr text;
  EXPECT_EQ(repcap::GetRepCapName(session_->Outputs(), 1, text.Receive()), E_UNEXPECTED);
  ComPtr<ITestChannel> channel;
  EXPECT_EQ(Item("", &channel), E_UNEXPECTED);
  EXPECT_FALSE(TakeErrorInfo().present) << "no error information for these results";

  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  EXPECT_EQ(repcap::GetRepCapCount(session_->Outputs(), nullptr), E_POINTER);
  EXPECT_EQ(repcap::GetRepCapName(session_->Outputs(), 1, nullptr), E_POINTER);
  // After Initialize, a null result pointer gives E_POINTER even when the other arguments are
  // valid.
  EXPECT_EQ(repcap::GetRepCapItem(session_->Outputs(), nullptr, IidOf<ITestChannel>(), nullptr), E_POINTER);
  ASSERT_EQ(repcap::GetRepCapCount(session_->Outputs(), &count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST_F(RepCapInstancesTest, NameReportsTheQualifiedNameWhenListedAndChecksTheIndex) {
  session_->virtualNames = {{"ps", "OutputChannel1"}};
  ASSERT_EQ(session_->InitializeSimulated(), S_OK);
  // Pushed on top of itemCall_ so that error texts name get_Name; it is popped before Close, which
  // leaves TearDown's Pop matching SetUp's Push.
  const errors::MethodDescriptor getName(IidOf<ITestSession>(), "IHalvexOutputs", "get_Name");
  session_->CallContexts().Push(&getName);

  com::Bstr text;
  ASSERT_EQ(repcap::GetRepCapName(session_->Outputs(), 1, text.Receive()), S_OK);
  EXPECT_EQ(text.Utf8(), "OutputChannel1") << "a virtual name does not change the reported name";

  // Once a qualified name is listed, Name reports that name instead of the physical one.
  session_->qualifiedNames = {"OutputChannel!!OutputChannel1"};
  ASSERT_EQ(repcap::GetRepCapName(session_->Outputs(), 1, text.Receive()), S_OK);
  EXPECT_EQ(text.Utf8(), "OutputChannel!!OutputChannel1");

  // The index is 1-based: 0 and 2 fall outside a one-instance list, and the two ends of the 32-bit
  // range must fail in the same way, with the index printed in decimal in the message.
  const LONG badIndexes[] = {0, 2, -1, 2147483647, -2147483647 - 1};
  for (LONG index : badIndexes) {
    SCOPED_TRACE(index);
    EXPECT_EQ(repcap::GetRepCapName(session_->Outputs(), index, text.Receive()), E_IVI_INVALID_VALUE);
    // A rejected index leaves the output BSTR null.
    EXPECT_EQ(text.Get(), nullptr);
    EXPECT_EQ(TakeErrorInfo().description,
              "Halvex: Invalid value '" + std::to_string(index) + "' for method 'get_Name', parameter 'Index'.");
  }
  session_->CallContexts().Pop();
  ASSERT_EQ(session_->CloseCore(), S_OK);
}

TEST(RepCapDescriptionTest, TheOutputChannelIsTheOnlyDeclaredInstance) {
  // The declared description carries only one physical name; a second output channel exists only
  // when a session adds it through extraNames.
  const repcap::RepCapDescription d = repcap::OutputChannelDescription<TestChannel>();
  EXPECT_EQ(d.className, "HalvexOutputChannel");
  EXPECT_EQ(d.repCapName, "OutputChannel");
  ASSERT_EQ(d.physicalNames().size(), 1u);
  EXPECT_EQ(d.physicalNames()[0], "OutputChannel1");
}

}  // namespace
}  // namespace halvx::testing
