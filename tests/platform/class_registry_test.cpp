// Per-thread COM start, the standard class factory, registration by CLSID and ProgID,
// CoCreateInstance (with aggregation), ProgID look-ups and task memory.
#include "halvx/com/class_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "halvx/com/com_ptr.h"
#include "halvx/com/global_interface_table.h"
#include "test_objects.h"

namespace halvx::com::test {
namespace {

// The three IDs differ only in the last byte. kUnknownClsid is never registered, and it also
// serves as a leftover entry that ClassesOfCategory must clear.
constexpr CLSID kFooBarClsid = MakeGuid("{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5E01}");
constexpr CLSID kOtherClsid = MakeGuid("{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5E02}");
constexpr CLSID kUnknownClsid = MakeGuid("{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5EFF}");

// Every test starts and ends COM on its thread and removes what it registered.
class ClassRegistryTest : public ::testing::Test {
 protected:
  // Each fixture test runs in a multithreaded apartment. The server lock count taken here lets
  // TearDown require that the test left it unchanged.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    locksBefore_ = ServerLockCount();
  }
  // Every cookie still listed is revoked before COM is stopped. Tests that revoke a cookie
  // themselves take it out of cookies_, so it is not revoked a second time here.
  void TearDown() override {
    for (DWORD c : cookies_) RevokeClassObject(c);
    CoUninitialize();
    EXPECT_FALSE(IsComInitializedOnThread());
    EXPECT_EQ(ServerLockCount(), locksBefore_);
  }

  // Wraps the create function (CFooBar by default) in a standard class factory, registers it under
  // the CLSID and ProgIDs, and records the cookie for TearDown. The names are copied into a vector
  // that outlives the RegisterClassObject call.
  DWORD Register(const CLSID& clsid, std::initializer_list<std::u16string_view> progIds,
                 CreateInstanceFn create = &ComObject<CFooBar>::CreateObject) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CreateClassFactory(create, factory.ReleaseAndGetAddressOf()), S_OK);
    DWORD cookie = 0;
    const std::vector<std::u16string_view> names(progIds);
    EXPECT_EQ(RegisterClassObject({clsid, names}, factory.Get(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    cookies_.push_back(cookie);
    return cookie;
  }

  std::vector<DWORD> cookies_;
  long locksBefore_ = 0;
};

// Starts are counted per thread. A second multithreaded start, even with extra flags, returns
// S_FALSE and needs its own CoUninitialize. Asking for the apartment-threaded kind on a
// multithreaded thread gives RPC_E_CHANGED_MODE, and CoInitialize counts as that kind.
TEST(CoInitialize, CountsPerThreadAndRefusesAnotherApartmentKind) {
  EXPECT_FALSE(IsComInitializedOnThread());
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_TRUE(IsComInitializedOnThread());
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);

  // Another thread starts fresh, in either kind.
  HRESULT other = E_FAIL, otherAgain = E_FAIL;
  // otherSawInit starts true, so the check below fails if the thread never writes it.
  bool otherSawInit = true;
  // The other thread sees no start made by this one and may choose the apartment-threaded kind,
  // after which it is refused the multithreaded kind. join finishes before the captured results
  // are read.
  std::thread([&] {
    otherSawInit = IsComInitializedOnThread();
    other = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    otherAgain = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_FALSE(otherSawInit);
  EXPECT_EQ(other, S_OK);
  EXPECT_EQ(otherAgain, RPC_E_CHANGED_MODE);

  CoUninitialize();  // matches the S_FALSE start
  EXPECT_TRUE(IsComInitializedOnThread());
  CoUninitialize();
  EXPECT_FALSE(IsComInitializedOnThread());
  CoUninitialize();  // an extra one does nothing
  // After the last uninitialize the thread may start in the other kind.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // CoInitialize on an apartment-threaded thread repeats the same kind, hence S_FALSE and a second
  // CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_FALSE(IsComInitializedOnThread());

  // A non-null reserved pointer is refused with E_INVALIDARG and leaves the thread unstarted.
  int reserved = 0;
  EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
  EXPECT_FALSE(IsComInitializedOnThread());
}

TEST(CoInitialize, CreationNeedsAStartedThread) {
  ASSERT_FALSE(IsComInitializedOnThread());
  // The non-null starting value shows that a failing call still writes null into the output.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoGetClassObject(kFooBarClsid, CLSCTX_ALL, nullptr, IidOf<IClassFactory>(), &p), CO_E_NOTINITIALIZED);
}

// Each creation returns an object holding one reference, and each call builds a new object, as
// LiveObjectCount shows.
TEST_F(ClassRegistryTest, CoCreateInstanceByClassId) {
  Register(kFooBarClsid, {u"Halvx.Test.FooBar.1", u"Halvx.Test.FooBar"});
  const long live = LiveObjectCount();
  ComPtr<IFoo> foo;
  ASSERT_EQ(
      CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
      S_OK);
  EXPECT_EQ(foo->Foo(), 1);
  EXPECT_EQ(RefCount(foo.Get()), 1u);
  EXPECT_EQ(LiveObjectCount(), live + 1);
  ComPtr<IFoo> second;
  ASSERT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<IFoo>(),
                             reinterpret_cast<void**>(second.GetAddressOf())),
            S_OK);
  EXPECT_NE(second.Get(), foo.Get());  // a new object each time

  void* p = reinterpret_cast<void*>(0x1);
  // An interface the class lacks gives E_NOINTERFACE and nulls the output, and a null output gives
  // E_POINTER.
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IBaz>(), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), nullptr), E_POINTER);
  // foo and second are still held, so the count is two above the start; neither failed call left
  // an object alive.
  EXPECT_EQ(LiveObjectCount(), live + 2);
}

TEST_F(ClassRegistryTest, UnknownClassesAreNotRegistered) {
  void* p = reinterpret_cast<void*>(0x1);
  // An unregistered class gives REGDB_E_CLASSNOTREG both for creation and for the class-object
  // lookup.
  EXPECT_EQ(CoCreateInstance(kUnknownClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoGetClassObject(kUnknownClsid, CLSCTX_ALL, nullptr, IidOf<IClassFactory>(), &p), REGDB_E_CLASSNOTREG);
  // Only in-process servers exist here.
  Register(kFooBarClsid, {});
  // A registered class is still reported as not registered when only a local server is asked for.
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_LOCAL_SERVER, IidOf<IFoo>(), &p), REGDB_E_CLASSNOTREG);
}

// With an outer unknown, only IUnknown may be requested; any other IID gives CLASS_E_NOAGGREGATION
// and a null output.
TEST_F(ClassRegistryTest, AggregationPassesThrough) {
  Register(kFooBarClsid, {});
  Outer outer;
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, &outer, CLSCTX_ALL, IidOf<IFoo>(), &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);

  ASSERT_EQ(
      CoCreateInstance(kFooBarClsid, &outer, CLSCTX_ALL, IidOf<IUnknown>(), reinterpret_cast<void**>(&outer.inner)),
      S_OK);
  // The inner unknown is a separate pointer from the outer. The reference taken for IFoo through
  // the outer lands on outer.refs, and IUnknown asked of that IFoo returns the outer's identity.
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
  IFoo* foo = nullptr;
  ASSERT_EQ(outer.QueryInterface(IidOf<IFoo>(), reinterpret_cast<void**>(&foo)), S_OK);
  EXPECT_EQ(outer.refs.load(), 2u);  // counted on the outer
  IUnknown* identity = nullptr;
  ASSERT_EQ(foo->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  foo->Release();
  // The inner keeps its own count, so releasing the one reference creation gave it returns 0.
  EXPECT_EQ(outer.inner->Release(), 0u);
}

// CoGetClassObject hands back the registered factory itself, which answers IUnknown but not IFoo.
TEST_F(ClassRegistryTest, ClassFactoryDirectly) {
  Register(kFooBarClsid, {});
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(kFooBarClsid, CLSCTX_INPROC_SERVER, nullptr, IidOf<IClassFactory>(),
                             reinterpret_cast<void**>(factory.GetAddressOf())),
            S_OK);
  ComPtr<IUnknown> unk;
  EXPECT_EQ(factory.As(&unk), S_OK);
  ComPtr<IFoo> notAFactory;
  EXPECT_EQ(factory.As(&notAFactory), E_NOINTERFACE);

  ComPtr<IBar> bar;
  ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<IBar>(), reinterpret_cast<void**>(bar.GetAddressOf())), S_OK);
  EXPECT_EQ(bar->Bar(), 2);
  EXPECT_EQ(factory->CreateInstance(nullptr, IidOf<IBar>(), nullptr), E_POINTER);

  // LockServer(1) raises ServerLockCount by one and LockServer(0) lowers it again, which keeps
  // TearDown's balance check true.
  const long locks = ServerLockCount();
  EXPECT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(ServerLockCount(), locks + 1);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(ServerLockCount(), locks);

  // A failing construction reaches the caller unchanged.
  const CLSID failing = kOtherClsid;
  // The failing class is registered under kOtherClsid, and its E_OUTOFMEMORY passes through
  // CoCreateInstance unchanged, with the output nulled.
  Register(failing, {}, &ComObject<CFailingConstruct>::CreateObject);
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(failing, nullptr, CLSCTX_ALL, IidOf<IFoo>(), &p), E_OUTOFMEMORY);
  EXPECT_EQ(p, nullptr);
  // CreateClassFactory refuses a null create function with E_INVALIDARG and a null output with
  // E_POINTER.
  EXPECT_EQ(CreateClassFactory(nullptr, factory.ReleaseAndGetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(CreateClassFactory(&ComObject<CFooBar>::CreateObject, nullptr), E_POINTER);
}

// ProgIDs match ignoring case but only as whole names: a trailing dot or an empty string gives
// CO_E_CLASSSTRING. A failed lookup leaves the output as it was (still GUID_NULL), and a null name
// or null output gives E_INVALIDARG.
TEST_F(ClassRegistryTest, ProgIdsResolveIgnoringCase) {
  Register(kFooBarClsid, {u"Halvx.Test.FooBar.1", u"Halvx.Test.FooBar"});
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"Halvx.Test.FooBar", &clsid), S_OK);
  EXPECT_EQ(clsid, kFooBarClsid);
  clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"halvx.test.foobar.1", &clsid), S_OK);
  EXPECT_EQ(clsid, kFooBarClsid);
  clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"Halvx.Test.Nothing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, GUID_NULL);
  EXPECT_EQ(CLSIDFromProgID(u"Halvx.Test.FooBar.", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromProgID(u"Halvx.Test.FooBar", nullptr), E_INVALIDARG);

  // ProgID -> CLSID -> object, the way a client creates the driver by name.
  ASSERT_EQ(CLSIDFromProgID(u"Halvx.Test.FooBar", &clsid), S_OK);
  ComPtr<IFoo> foo;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
}

// The name returned is the first one given at registration. It is placed in task memory, which the
// caller frees with CoTaskMemFree.
TEST_F(ClassRegistryTest, ProgIdFromClassIdIsTheFirstNameInTaskMemory) {
  Register(kFooBarClsid, {u"Halvx.Test.FooBar.1", u"Halvx.Test.FooBar"});
  LPOLESTR name = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kFooBarClsid, &name), S_OK);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Halvx.Test.FooBar.1");
  CoTaskMemFree(name);

  // An unknown class nulls the output. A class registered with no names is reported as not
  // registered as well, and a null output gives E_INVALIDARG.
  name = reinterpret_cast<LPOLESTR>(0x1);
  EXPECT_EQ(ProgIDFromCLSID(kUnknownClsid, &name), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(name, nullptr);
  Register(kOtherClsid, {});  // registered without a name
  EXPECT_EQ(ProgIDFromCLSID(kOtherClsid, &name), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ProgIDFromCLSID(kFooBarClsid, nullptr), E_INVALIDARG);
}

TEST_F(ClassRegistryTest, RevokingRemovesClassAndNames) {
  const DWORD cookie = Register(kFooBarClsid, {u"Halvx.Test.Revoked"});
  // The cookie is dropped from cookies_ because the test revokes it itself.
  cookies_.clear();
  // One revoke removes the class and its names together. A repeated revoke, or cookie 0, gives
  // CO_E_OBJNOTREG.
  ASSERT_EQ(RevokeClassObject(cookie), S_OK);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), &p), REGDB_E_CLASSNOTREG);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Halvx.Test.Revoked", &clsid), CO_E_CLASSSTRING);
  LPOLESTR name = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(kFooBarClsid, &name), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(RevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(RevokeClassObject(0), CO_E_OBJNOTREG);
}

// Registration takes its own reference on the factory, so the count goes from 1 to 2, and revoking
// drops it again.
TEST_F(ClassRegistryTest, TheRegistryHoldsTheClassObject) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CreateClassFactory(&ComObject<CFooBar>::CreateObject, factory.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(RefCount(factory.Get()), 1u);
  DWORD cookie = 0;
  ASSERT_EQ(RegisterClassObject({kFooBarClsid, {}}, factory.Get(), &cookie), S_OK);
  EXPECT_EQ(RefCount(factory.Get()), 2u);
  ASSERT_EQ(RevokeClassObject(cookie), S_OK);
  EXPECT_EQ(RefCount(factory.Get()), 1u);
  // Failed registrations (a null factory, a null cookie pointer, an empty ProgID) take no
  // reference, as the final count of 1 shows.
  EXPECT_EQ(RegisterClassObject({kFooBarClsid, {}}, nullptr, &cookie), E_INVALIDARG);
  EXPECT_EQ(RegisterClassObject({kFooBarClsid, {}}, factory.Get(), nullptr), E_POINTER);
  const std::u16string_view emptyName[] = {u""};
  EXPECT_EQ(RegisterClassObject({kFooBarClsid, emptyName}, factory.Get(), &cookie), E_INVALIDARG);
  EXPECT_EQ(RefCount(factory.Get()), 1u);
}

// When two classes register the same name, lookup returns the newer registration; once it is
// revoked, the earlier one is found again.
TEST_F(ClassRegistryTest, ALaterRegistrationHidesAnEarlierOneUntilRevoked) {
  Register(kFooBarClsid, {u"Halvx.Test.Shared"});
  const DWORD later = Register(kOtherClsid, {u"Halvx.Test.Shared"});
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Halvx.Test.Shared", &clsid), S_OK);
  EXPECT_EQ(clsid, kOtherClsid);
  ASSERT_EQ(RevokeClassObject(later), S_OK);
  // Register pushed the later cookie last, so pop_back removes exactly the one already revoked.
  cookies_.pop_back();
  ASSERT_EQ(CLSIDFromProgID(u"Halvx.Test.Shared", &clsid), S_OK);
  EXPECT_EQ(clsid, kFooBarClsid);

  // The platform form (no names) on the same class serves creation but leaves the names alone.
  ComPtr<IClassFactory> failing;
  ASSERT_EQ(CreateClassFactory(&ComObject<CFailingConstruct>::CreateObject, failing.ReleaseAndGetAddressOf()), S_OK);
  DWORD cookie = 0;
  // The newer, nameless registration for kFooBarClsid takes over creation, which now returns
  // E_OUTOFMEMORY. ProgIDFromCLSID still reports the name from the earlier registration.
  ASSERT_EQ(CoRegisterClassObject(kFooBarClsid, failing.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), &p), E_OUTOFMEMORY);
  LPOLESTR name = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kFooBarClsid, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Halvx.Test.Shared");
  CoTaskMemFree(name);
  // This cookie is revoked here rather than in TearDown. After that, creation reaches the original
  // CFooBar factory again.
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  ComPtr<IFoo> foo;
  EXPECT_EQ(
      CoCreateInstance(kFooBarClsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
      S_OK);
  // A local-server context is refused with E_INVALIDARG, and nothing is registered that would need
  // revoking.
  EXPECT_EQ(CoRegisterClassObject(kFooBarClsid, failing.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            E_INVALIDARG);
}

// CLSIDFromString accepts braced text for any GUID, registered or not, and otherwise tries a
// ProgID lookup. Truncated braced text and unknown names give CO_E_CLASSSTRING.
TEST_F(ClassRegistryTest, ClassIdText) {
  Register(kFooBarClsid, {u"Halvx.Test.ByText"});
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromString(u"{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5E01}", &clsid), S_OK);
  EXPECT_EQ(clsid, kFooBarClsid);
  clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromString(u"{00000000-0000-0000-0000-0000000000AB}", &clsid), S_OK);  // need not be registered
  // The last byte of Data4 holds the final two hex digits of the text.
  EXPECT_EQ(clsid.Data4[7], 0xAB);
  ASSERT_EQ(CLSIDFromString(u"Halvx.Test.ByText", &clsid), S_OK);
  EXPECT_EQ(clsid, kFooBarClsid);
  EXPECT_EQ(CLSIDFromString(u"{7D3E2A10-5C4B}", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"No.Such.Name", &clsid), CO_E_CLASSSTRING);

  LPOLESTR text = nullptr;
  // StringFromCLSID writes the braced uppercase form into task memory, which the caller frees.
  ASSERT_EQ(StringFromCLSID(kFooBarClsid, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5E01}");
  CoTaskMemFree(text);
}

// A class is listed under every category it was registered with. The same class registered twice
// with the same list appears once, and the order follows the first registrations.
TEST_F(ClassRegistryTest, ClassesOfACategory) {
  constexpr GUID kListeners = MakeGuid("{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5EC1}");
  constexpr GUID kOther = MakeGuid("{7D3E2A10-5C4B-4A39-9E8F-1A2B3C4D5EC2}");
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CreateClassFactory(&ComObject<CFooBar>::CreateObject, factory.ReleaseAndGetAddressOf()), S_OK);
  const GUID both[] = {kOther, kListeners};
  const GUID other[] = {kOther};
  DWORD c1 = 0, c2 = 0, c3 = 0;
  ASSERT_EQ(RegisterClassObject({kOtherClsid, {}, both}, factory.Get(), &c1), S_OK);
  ASSERT_EQ(RegisterClassObject({kFooBarClsid, {}, other}, factory.Get(), &c2), S_OK);
  ASSERT_EQ(RegisterClassObject({kOtherClsid, {}, both}, factory.Get(), &c3), S_OK);  // listed once
  cookies_ = {c1, c2, c3};

  // The leftover entry checks that the call replaces the vector's contents rather than appending
  // to it.
  std::vector<CLSID> found{kUnknownClsid};
  ASSERT_EQ(ClassesOfCategory(kListeners, &found), S_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], kOtherClsid);
  ASSERT_EQ(ClassesOfCategory(kOther, &found), S_OK);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], kOtherClsid);
  EXPECT_EQ(found[1], kFooBarClsid);
  // An unknown category gives S_OK and an empty list.
  ASSERT_EQ(ClassesOfCategory(kUnknownClsid, &found), S_OK);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(ClassesOfCategory(kListeners, nullptr), E_POINTER);

  // The listeners category becomes empty only after both registrations of kOtherClsid are gone,
  // and cookies_ then holds just c2 for TearDown.
  RevokeClassObject(c1);
  RevokeClassObject(c3);
  cookies_ = {c2};
  ASSERT_EQ(ClassesOfCategory(kListeners, &found), S_OK);
  EXPECT_TRUE(found.empty());
}

// Registrations are process-wide: a second thread, after its own COM start, resolves the ProgID
// and creates the object.
TEST_F(ClassRegistryTest, RegistrationIsVisibleFromEveryThread) {
  Register(kFooBarClsid, {u"Halvx.Test.Threads"});
  HRESULT created = E_FAIL, resolved = E_FAIL;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CLSID clsid;
    resolved = CLSIDFromProgID(u"Halvx.Test.Threads", &clsid);
    ComPtr<IFoo> foo;
    created = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf()));
    CoUninitialize();
  }).join();
  EXPECT_EQ(resolved, S_OK);
  EXPECT_EQ(created, S_OK);
}

// Growing the block from 16 to 64 bytes keeps byte 15. Freeing null is allowed, and a zero-byte
// request still returns a non-null pointer that must be freed.
TEST(TaskMemory, AllocReallocFree) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(16));
  ASSERT_NE(p, nullptr);
  p[15] = 'x';
  p = static_cast<char*>(CoTaskMemRealloc(p, 64));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 'x');
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
  void* zero = CoTaskMemAlloc(0);
  EXPECT_NE(zero, nullptr);
  CoTaskMemFree(zero);
}

}  // namespace
}  // namespace halvx::com::test
