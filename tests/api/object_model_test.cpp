// The object model: interfaces of the driver and channel objects, children, the output
// collections and the lifetime of the channel graph.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "halvx/com/object.h"
#include "halvx/result_codes.h"

namespace halvx::testing {
namespace {

using ObjectModelTest = DriverTest;

// Uses the templated QueryInterface, which takes the IID from the pointer type. A failure is
// recorded with EXPECT rather than ASSERT, so the helper can sit inside expressions; on failure it
// returns an empty ComPtr.
template <class I>
ComPtr<I> Query(IUnknown* from) {
  ComPtr<I> out;
  EXPECT_EQ(from->QueryInterface(out.GetAddressOf()), S_OK);
  return out;
}

// COM requires that querying IUnknown on one object always returns the same pointer. The tests
// compare these pointers to tell whether two interfaces belong to one object.
ComPtr<IUnknown> UnknownOf(IUnknown* from) { return Query<IUnknown>(from); }

// Every root and child interface of the driver must resolve to the same identity. Each one except
// ISupportErrorInfo itself must also report error info support.
TEST_F(ObjectModelTest, DriverObjectIsOneObjectBehindItsInterfaces) {
  IUnknown* driver = Driver();
  const ComPtr<IUnknown> identity = UnknownOf(driver);
  const IID driverInterfaces[] = {IidOf<IHalvex>(),
                                  IidOf<IIviDriver>(),
                                  IidOf<IIviDriverOperation>(),
                                  IidOf<IIviDriverIdentity>(),
                                  IidOf<IIviComponentIdentity>(),
                                  IidOf<IIviDriverUtility>(),
                                  IidOf<IHalvexOutputs>(),
                                  IidOf<IIviDCPwr>(),
                                  IidOf<IIviDCPwrOutputs>(),
                                  IidOf<IIviDCPwrTrigger>(),
                                  IidOf<IHalvexSystem>(),
                                  IidOf<IHalvexStatus>(),
                                  IidOf<IHalvexSystemExternalControl>(),
                                  IidOf<IHalvexTrigger>(),
                                  IidOf<IHalvexSystemCONFigure>(),
                                  IidOf<IHalvexStatusOperation>(),
                                  IidOf<IHalvexStatusQuestionable>(),
                                  IidOf<IHalvexStatusStandardEvent>(),
                                  IidOf<IHalvexStatusStatusByte>(),
                                  IidOf<ISupportErrorInfo>(),
                                  IidOf<IProvideClassInfo>(),
                                  IidOf<IProvideClassInfo2>()};
  ComPtr<ISupportErrorInfo> support = Query<ISupportErrorInfo>(driver);
  for (const IID& iid : driverInterfaces) {
    SCOPED_TRACE(com::GuidToString(iid));
    IUnknown* itf = nullptr;
    // The out-parameter is a raw pointer here, so the reference added by QueryInterface is
    // released by hand at the end of the loop.
    ASSERT_EQ(driver->QueryInterface(iid, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(UnknownOf(itf).Get(), identity.Get());
    if (!(iid == IidOf<ISupportErrorInfo>())) {
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
    }
    itf->Release();
  }
  // The channel's interfaces are not the driver's.
  for (const IID& iid :
       {IidOf<IIviDCPwrOutput>(), IidOf<IHalvexOutputChannel>(), IidOf<IHalvexOutputChannelStatus>()}) {
    // p is seeded with a non-null value. That proves a failed QueryInterface clears the
    // out-parameter, as COM requires.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(driver->QueryInterface(iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  // The class info must name CLSID_Halvex as the coclass and IHalvex as its default interface.
  ComPtr<IProvideClassInfo2> classInfo = Query<IProvideClassInfo2>(driver);
  ComPtr<ITypeInfo> typeInfo;
  ASSERT_EQ(classInfo->GetClassInfo(typeInfo.GetAddressOf()), S_OK);
  GUID clsid{};
  EXPECT_EQ(typeInfo->GetGuid(&clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_Halvex);
  IID defaultInterface{};
  EXPECT_EQ(typeInfo->GetDefaultInterface(&defaultInterface), S_OK);
  EXPECT_TRUE(defaultInterface == IidOf<IHalvex>());
}

// No Initialize is called here. Child getters still succeed and return the root object itself,
// while a null out-parameter fails and the error names 'val'.
TEST_F(ObjectModelTest, ChildrenWorkBeforeInitializeAndAreTheSameObject) {
  ComPtr<IHalvex> root = Query<IHalvex>(Driver());
  ComPtr<IHalvexSystem> system;
  ASSERT_EQ(root->get_System(system.GetAddressOf()), S_OK);
  EXPECT_EQ(UnknownOf(system.Get()).Get(), UnknownOf(root.Get()).Get());
  ComPtr<IHalvexSystemCONFigure> configure;
  EXPECT_EQ(system->get_CONFigure(configure.GetAddressOf()), S_OK);
  ComPtr<IHalvexStatus> status;
  ASSERT_EQ(root->get_Status(status.GetAddressOf()), S_OK);
  ComPtr<IHalvexStatusStatusByte> statusByte;
  EXPECT_EQ(status->get_StatusByte(statusByte.GetAddressOf()), S_OK);
  ComPtr<IIviDCPwr> dcpwr = Query<IIviDCPwr>(Driver());
  ComPtr<IIviDCPwrTrigger> trigger;
  EXPECT_EQ(dcpwr->get_Trigger(trigger.GetAddressOf()), S_OK);
  EXPECT_EQ(root->get_Trigger(nullptr), E_IVI_NULL_POINTER);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Null pointer passed for method 'get_Trigger', parameter 'val'.");
  // A member of a child still needs a session.
  SHORT value = 1;
  ComPtr<IHalvexStatusOperation> operation;
  ASSERT_EQ(status->get_Operation(operation.GetAddressOf()), S_OK);
  // Reaching a child needs no session, but reading one of its members does.
  EXPECT_EQ(operation->get_Enable(&value), E_IVI_NOT_INITIALIZED);
}

// A simulated session has exactly one channel, named OutputChannel1. Name indices are 1-based, so
// 0, 2 and -1 are all out of range, and each error quotes the bad index.
TEST_F(ObjectModelTest, OutputCollections) {
  ASSERT_EQ(Init("Simulate=true"), S_OK);
  ComPtr<IHalvex> root = Query<IHalvex>(Driver());
  ComPtr<IHalvexOutputs> outputs;
  ASSERT_EQ(root->get_Outputs(outputs.GetAddressOf()), S_OK);
  LONG count = 0;
  EXPECT_EQ(outputs->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  com::Bstr name;
  EXPECT_EQ(outputs->get_Name(1, name.Receive()), S_OK);
  EXPECT_EQ(name.Utf8(), "OutputChannel1");
  for (LONG bad : {0, 2, -1}) {
    EXPECT_EQ(outputs->get_Name(bad, name.Receive()), E_IVI_INVALID_VALUE);
    EXPECT_EQ(TakeErrorInfo().description,
              "Halvex: Invalid value '" + std::to_string(bad) + "' for method 'get_Name', parameter 'Index'.");
  }

  ComPtr<IHalvexOutputChannel> first;
  com::Bstr empty("");
  ASSERT_EQ(outputs->get_Item(empty.Get(), first.GetAddressOf()), S_OK);
  // The channel name is matched ignoring surrounding whitespace and case, and also when it follows
  // a prefix ending in "!!". Every form must return the same object as the empty name.
  for (const char* alias :
       {"OutputChannel1", " OutputChannel1\t", "outputchannel1", "OUTPUTCHANNEL1", "any!!OutputChannel1"}) {
    SCOPED_TRACE(alias);
    ComPtr<IHalvexOutputChannel> same;
    com::Bstr n(alias);
    ASSERT_EQ(outputs->get_Item(n.Get(), same.GetAddressOf()), S_OK);
    EXPECT_EQ(UnknownOf(same.Get()).Get(), UnknownOf(first.Get()).Get());
  }
  ComPtr<IHalvexOutputChannel> none;
  com::Bstr unknown("OutputChannel2");
  EXPECT_EQ(outputs->get_Item(unknown.Get(), none.GetAddressOf()), E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Unknown physical repeated capability selector.");
  // A null BSTR acts as an empty name, so this call succeeds where OutputChannel2 failed.
  EXPECT_EQ(outputs->get_Item(nullptr, none.GetAddressOf()), S_OK);  // a null name is the empty name

  // The class collection hands out the class interface of the same channel.
  ComPtr<IIviDCPwrOutputs> dcOutputs = Query<IIviDCPwrOutputs>(Driver());
  // Through IIviDCPwrOutputs the same name yields the very same channel object.
  ComPtr<IIviDCPwrOutput> dcOutput;
  ASSERT_EQ(dcOutputs->get_Item(empty.Get(), dcOutput.GetAddressOf()), S_OK);
  EXPECT_EQ(UnknownOf(dcOutput.Get()).Get(), UnknownOf(first.Get()).Get());
}

// The channel's status child is the channel object itself. It does not expose the instrument-level
// IHalvexStatusOperation, so channel and instrument registers stay apart.
TEST_F(ObjectModelTest, ChannelStatusReachesTheChannelsOwnRegisters) {
  ASSERT_EQ(Init("Simulate=true"), S_OK);
  ComPtr<IIviDCPwrOutputs> outputs = Query<IIviDCPwrOutputs>(Driver());
  ComPtr<IIviDCPwrOutput> output;
  com::Bstr empty("");
  ASSERT_EQ(outputs->get_Item(empty.Get(), output.GetAddressOf()), S_OK);
  ComPtr<IHalvexOutputChannel> channel = Query<IHalvexOutputChannel>(output.Get());
  ComPtr<IHalvexOutputChannelStatus> status;
  ASSERT_EQ(channel->get_Status(status.GetAddressOf()), S_OK);
  ComPtr<IHalvexOutputChannelStatusOperation> operation;
  ASSERT_EQ(status->get_Operation(operation.GetAddressOf()), S_OK);
  EXPECT_EQ(UnknownOf(operation.Get()).Get(), UnknownOf(channel.Get()).Get());
  IHalvexStatusOperation* instrumentLevel = nullptr;
  EXPECT_EQ(operation->QueryInterface(&instrumentLevel), E_NOINTERFACE);

  // The enable mask reads back as written. The condition stays 0 with no output activity in
  // simulation.
  ASSERT_EQ(operation->put_Enable(0x0100), S_OK);
  SHORT value = 0;
  EXPECT_EQ(operation->get_Enable(&value), S_OK);
  EXPECT_EQ(value, 0x0100);
  EXPECT_EQ(operation->get_Condition(&value), S_OK);
  EXPECT_EQ(value, 0);
}

TEST_F(ObjectModelTest, ChannelKeptAfterCloseAnswersNotInitialized) {
  ASSERT_EQ(Init("Simulate=true"), S_OK);
  ComPtr<IHalvexOutputs> outputs = Query<IHalvexOutputs>(Driver());
  ComPtr<IHalvexOutputChannel> channel;
  com::Bstr empty("");
  ASSERT_EQ(outputs->get_Item(empty.Get(), channel.GetAddressOf()), S_OK);
  // The channel was taken before Close. From then on its members fail with the not-initialized
  // error and its description.
  ASSERT_EQ(Driver()->Close(), S_OK);
  double v = 1;
  EXPECT_EQ(channel->get_VoltageLevel(&v), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: A connection to the instrument has not been established.");
  EXPECT_EQ(channel->put_VoltageLevel(2.0), E_IVI_NOT_INITIALIZED);
  // A new session creates a new channel; the old one stays cut off.
  ASSERT_EQ(Init("Simulate=true"), S_OK);
  EXPECT_EQ(channel->get_VoltageLevel(&v), E_IVI_NOT_INITIALIZED);
  // Also once the driver object is gone: the channel still reaches its session's lock, and only that.
  driver_.Reset();
  EXPECT_EQ(channel->put_VoltageLevel(2.0), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: A connection to the instrument has not been established.");
  ComPtr<IHalvexOutputChannelStatus> status;
  // Getting a child interface needs no session, so this still returns S_OK.
  EXPECT_EQ(channel->get_Status(status.GetAddressOf()), S_OK) << "children of the interface tree still answer";
}

// Runs 50 driver lifetimes: odd iterations close before release, even ones release while still
// open. The live object count must come back to its starting value.
TEST(ObjectLifetime, SessionsLeaveNoObjectsBehind) {
  SetErrorInfo(0, nullptr);  // error information objects count too
  const long before = com::LiveObjectCount();
  for (int i = 0; i < 50; ++i) {
    IHalvex* driver = nullptr;
    ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(&driver)), S_OK);
    com::Bstr res("TCPIP0::127.0.0.1::5025::SOCKET"), opts("Simulate=true");
    // Simulate=true means no instrument has to answer at this address, and ID query and reset are
    // both off.
    ASSERT_EQ(driver->Initialize(res.Get(), VARIANT_FALSE, VARIANT_FALSE, opts.Get()), S_OK);
    if (i % 2) {
      ASSERT_EQ(driver->Close(), S_OK);  // released open or closed
    }
    driver->Release();
  }
  // Clears error info again before counting, so a leftover error object does not hide or fake a
  // leak.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(com::LiveObjectCount(), before);
}

}  // namespace
}  // namespace halvx::testing
