// Tests of the module's class objects: DllGetClassObject, creation plain and aggregated, the
// lock count behind DllCanUnloadNow, the in-process class registry, and the module's lifetime.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "halvx/com/bstr.h"
#include "halvx/com/class_registry.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/object.h"
#include "halvx/halvx.hpp"
#include "halvx/module.h"
#include "module/halvex_module.h"
#include "module_test_support.h"

namespace halvx::module {
namespace {

using test::Outer;

// Fetches the driver's class object through the exported entry point and expects S_OK. On failure
// the returned pointer is empty, which callers check before use.
ComPtr<IClassFactory> DriverClassObject() {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(DllGetClassObject(CLSID_Halvex, IidOf<IClassFactory>(),
                              reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
            S_OK);
  return factory;
}

class ClassObjectTest : public ::testing::Test {
 protected:
  // DllCanUnloadNow returns S_OK only with no live objects, class object references or server
  // locks. Checking before and after each test pins a leak on the test that caused it.
  void SetUp() override { ASSERT_EQ(DllCanUnloadNow(), S_OK) << "an earlier test left an object alive"; }
  void TearDown() override { EXPECT_EQ(DllCanUnloadNow(), S_OK) << "this test left an object alive"; }
};

TEST_F(ClassObjectTest, GetClassObjectAnswersOnlyTheDriverClass) {
  // A GUID the module does not serve, used to check the not-available path.
  static constexpr CLSID kUnknownClass = com::MakeGuid("{0D6A52E1-2B7C-4E39-9A1A-6F0C2B1E7D10}");
  struct Case {
    const char* label;
    const CLSID* clsid;
    const IID* iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"driver, IClassFactory", &CLSID_Halvex, &IidOf<IClassFactory>(), S_OK},
      {"driver, IUnknown", &CLSID_Halvex, &IidOf<IUnknown>(), S_OK},
      {"driver, an interface a class object lacks", &CLSID_Halvex, &IidOf<IIviDriver>(), E_NOINTERFACE},
      {"output channel: not creatable", &CLSID_HalvexOutputChannel, &IidOf<IClassFactory>(), CLASS_E_CLASSNOTAVAILABLE},
      {"unknown class", &kUnknownClass, &IidOf<IClassFactory>(), CLASS_E_CLASSNOTAVAILABLE},
      {"null class", &GUID_NULL, &IidOf<IUnknown>(), CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts non-null so the test can see that the call clears the out pointer on failure as well.
    void* out = reinterpret_cast<void*>(0x1);  // must be cleared
    EXPECT_EQ(DllGetClassObject(*c.clsid, *c.iid, &out), c.expected);
    // Success must always come with a pointer, and failure always without one.
    EXPECT_EQ(out == nullptr, FAILED(c.expected));
    // Successful cases hand out a reference; releasing it keeps the fixture's TearDown check at
    // S_OK.
    if (out) static_cast<IUnknown*>(out)->Release();
  }
  // A null out pointer is refused before any class lookup.
  EXPECT_EQ(DllGetClassObject(CLSID_Halvex, IidOf<IClassFactory>(), nullptr), E_POINTER);
}

TEST_F(ClassObjectTest, ClassObjectIsCreatedOnceAndCreatesDrivers) {
  ComPtr<IClassFactory> first = DriverClassObject();
  ComPtr<IClassFactory> second = DriverClassObject();
  ASSERT_TRUE(first && second);
  // Two requests return the identical pointer, not merely equal objects.
  EXPECT_EQ(first.Get(), second.Get()) << "one cached class object per process";

  ComPtr<IIviDriver> driver;
  ASSERT_EQ(
      first->CreateInstance(nullptr, IidOf<IIviDriver>(), reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf())),
      S_OK);
  ASSERT_TRUE(driver);
  // Starts true so that reading false proves get_Initialized wrote the value.
  VARIANT_BOOL initialized = VARIANT_TRUE;
  EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
  EXPECT_EQ(initialized, VARIANT_FALSE);
  ComPtr<IIviDCPwr> dcpwr;
  // As() queries the same object for IIviDCPwr, so the driver and class interfaces share one
  // identity.
  EXPECT_EQ(driver.As(&dcpwr), S_OK) << "the same object answers the class interface";

  // A null out pointer is refused before any object is built.
  EXPECT_EQ(first->CreateInstance(nullptr, IidOf<IIviDriver>(), nullptr), E_POINTER);
  void* none = reinterpret_cast<void*>(0x1);
  // The driver does not implement IClassFactory. The out pointer is still cleared, and the object
  // built for the request must not stay alive, which TearDown checks.
  EXPECT_EQ(first->CreateInstance(nullptr, IidOf<IClassFactory>(), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ClassObjectTest, AggregatedDriverReportsTheOuterIdentity) {
  ComPtr<IClassFactory> factory = DriverClassObject();
  ASSERT_TRUE(factory);
  Outer outer;
  // The outer object passes itself as the controlling unknown and, as aggregation requires, asks
  // for IUnknown. The result is the inner unknown, stored in outer.inner.
  ASSERT_EQ(factory->CreateInstance(&outer, IidOf<IUnknown>(), reinterpret_cast<void**>(&outer.inner)), S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer)) << "the outer object gets the inner unknown";

  IIviDriver* driver = nullptr;
  // Outer forwards every interface except IUnknown to the inner object.
  ASSERT_EQ(outer.QueryInterface(IidOf<IIviDriver>(), reinterpret_cast<void**>(&driver)), S_OK);
  // The count is taken after the driver interface is obtained, so the next step measures only the
  // identity query.
  const ULONG outerRefs = outer.refs;
  IUnknown* identity = nullptr;
  // Any interface of the aggregate delegates IUnknown queries to the outer object. This
  // QueryInterface therefore returns the outer object and adds a reference on it.
  ASSERT_EQ(driver->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the aggregate's identity is the outer object";
  EXPECT_EQ(outer.refs, outerRefs + 1) << "references on the inner interfaces count on the outer object";
  identity->Release();
  driver->Release();
  // Both references taken through the aggregate, the driver interface and the identity, landed on
  // the outer counter and are now returned, which leaves its initial 1.
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the aggregated object is alive";
  // The inner unknown holds the aggregated object's own count. Releasing it destroys the object so
  // TearDown sees S_OK. Clearing the pointer stops Outer from forwarding into the freed object.
  outer.inner->Release();
  outer.inner = nullptr;
}

TEST_F(ClassObjectTest, AggregationAsksForIUnknownOnly) {
  ComPtr<IClassFactory> factory = DriverClassObject();
  ASSERT_TRUE(factory);
  Outer outer;
  // Records the global live-object count so the test can show that a refused request builds
  // nothing.
  const long before = com::LiveObjectCount();
  for (const IID* iid : {&IidOf<IIviDriver>(), &IidOf<IIviDCPwr>(), &IidOf<IClassFactory>()}) {
    void* out = reinterpret_cast<void*>(0x1);
    // With an outer object present, any interface other than IUnknown is refused.
    EXPECT_EQ(factory->CreateInstance(&outer, *iid, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(com::LiveObjectCount(), before) << "nothing was built";
  // The refusal takes no reference on the outer object.
  EXPECT_EQ(outer.refs, 1u);
}

TEST_F(ClassObjectTest, CanUnloadNowFollowsObjectsClassObjectReferencesAndServerLocks) {
  {
    ComPtr<IClassFactory> factory = DriverClassObject();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a client holds the class object";
  }
  EXPECT_EQ(DllCanUnloadNow(), S_OK) << "the module's own cached reference does not count";

  // Detach keeps a raw reference so the test can release it by hand after locking.
  IClassFactory* factory = DriverClassObject().Detach();
  ASSERT_NE(factory, nullptr);
  // LockServer(1) raises the module lock independently of references, so the module stays loaded
  // after the Release below.
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a server lock";
  ComPtr<IClassFactory> again = DriverClassObject();
  ASSERT_TRUE(again);
  // LockServer(0) undoes the earlier lock, leaving only this ComPtr's reference.
  EXPECT_EQ(again->LockServer(0), S_OK);

  IUnknown* driver = nullptr;
  ASSERT_EQ(again->CreateInstance(nullptr, IidOf<IUnknown>(), reinterpret_cast<void**>(&driver)), S_OK);
  // The class object is released first, so the S_FALSE below is caused by the driver object alone.
  again.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a driver object is alive";
  driver->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  // HalvexCreateInstance builds a driver directly, without going through a class factory.
  ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IUnknown>(), reinterpret_cast<void**>(&driver)), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "objects made without the class object count as well";
  driver->Release();
}

TEST_F(ClassObjectTest, InProcessRegistryCreatesByClassIdAndProgId) {
  // The in-process registry calls below are made inside a COM apartment, closed at the end by
  // CoUninitialize.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  struct Case {
    const char16_t* progId;
    HRESULT expected;
  };
  // ProgID lookup ignores case and accepts both the version-independent and the versioned name.
  // The output channel has no ProgID here, and no version 2 exists.
  const Case cases[] = {
      {u"Halvex.Halvex", S_OK},
      {u"Halvex.Halvex.1", S_OK},
      {u"HALVEX.halvex", S_OK},
      {u"Halvex.OutputChannel", CO_E_CLASSSTRING},
      {u"Halvex.Halvex.2", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(com::Utf16ToUtf8(c.progId));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.expected);
    // On failure the CLSID is left at GUID_NULL.
    EXPECT_EQ(clsid, c.expected == S_OK ? CLSID_Halvex : GUID_NULL);
  }

  ComPtr<IIviDriver> driver;
  EXPECT_EQ(CoCreateInstance(CLSID_Halvex, nullptr, CLSCTX_INPROC_SERVER, IidOf<IIviDriver>(),
                             reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_TRUE(driver);
  ComPtr<IClassFactory> viaRegistry;
  ASSERT_EQ(CoGetClassObject(CLSID_Halvex, CLSCTX_INPROC_SERVER, nullptr, IidOf<IClassFactory>(),
                             reinterpret_cast<void**>(viaRegistry.ReleaseAndGetAddressOf())),
            S_OK);
  // The registry returns the same cached class object as DllGetClassObject.
  EXPECT_EQ(viaRegistry.Get(), DriverClassObject().Get()) << "the registry hands out the module's class object";
  void* none = nullptr;
  // The output channel class is not creatable, so the registry reports it as not registered.
  EXPECT_EQ(CoCreateInstance(CLSID_HalvexOutputChannel, nullptr, CLSCTX_INPROC_SERVER, IidOf<IUnknown>(), &none),
            REGDB_E_CLASSNOTREG);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_Halvex, &progId), S_OK);
  // The CLSID resolves to the versioned ProgID. The string is allocated by the call and freed with
  // CoTaskMemFree.
  EXPECT_EQ(std::u16string_view(progId), u"Halvex.Halvex.1");
  CoTaskMemFree(progId);
  // Every reference is dropped before CoUninitialize closes the apartment.
  driver.Reset();
  viaRegistry.Reset();
  CoUninitialize();
}

TEST_F(ClassObjectTest, ConcurrentFirstRequestsShareOneClassObject) {
  // A private module instance whose class object is not yet created. Init(false) leaves the
  // process-wide registry untouched.
  CHalvexModule module;
  ASSERT_EQ(module.Init(/*registerInProcess=*/false), S_OK);
  constexpr int kThreads = 8;
  std::vector<IUnknown*> seen(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Each thread counts itself and spins until all eight have arrived, so the first
      // GetClassObject calls overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      EXPECT_EQ(module.GetClassObject(CLSID_Halvex, IidOf<IUnknown>(), reinterpret_cast<void**>(&seen[i])), S_OK);
    });
  for (auto& t : threads) t.join();
  // Every thread got the same pointer. Each reference is released so the module can reach zero
  // before Term.
  for (IUnknown* p : seen) {
    EXPECT_EQ(p, seen[0]);
    if (p) p->Release();
  }
  module.Term();
}

TEST_F(ClassObjectTest, ModuleAnswersOnlyWhileInitialized) {
  CHalvexModule module;
  void* out = reinterpret_cast<void*>(0x1);
  // Before Init the module refuses with E_UNEXPECTED and still clears the out pointer.
  EXPECT_EQ(module.GetClassObject(CLSID_Halvex, IidOf<IClassFactory>(), &out), E_UNEXPECTED);
  EXPECT_EQ(out, nullptr);
  // The null-pointer check comes before the initialization check.
  EXPECT_EQ(module.GetClassObject(CLSID_Halvex, IidOf<IClassFactory>(), nullptr), E_POINTER);

  ASSERT_EQ(module.Init(/*registerInProcess=*/false), S_OK);
  // A second Init succeeds as a no-op and returns S_FALSE.
  EXPECT_EQ(module.Init(false), S_FALSE);
  std::vector<int> order;
  // Callbacks run during Term, and order records the sequence they ran in.
  ASSERT_EQ(module.AddTermFunc([&] { order.push_back(1); }), S_OK);
  ASSERT_EQ(module.AddTermFunc([&] { order.push_back(2); }), S_OK);
  // A null callback is refused.
  EXPECT_EQ(module.AddTermFunc(nullptr), E_INVALIDARG);
  IGlobalInterfaceTable* git = nullptr;
  ASSERT_EQ(module.GetGlobalInterfaceTable(&git), S_OK);
  git->Release();

  // This reference is taken before Term and used after it.
  IClassFactory* held = nullptr;
  ASSERT_EQ(module.GetClassObject(CLSID_Halvex, IidOf<IClassFactory>(), reinterpret_cast<void**>(&held)), S_OK);
  module.Term();
  EXPECT_EQ((std::vector<int>{2, 1}), order) << "clean-up callbacks run last added first";
  module.Term();
  EXPECT_EQ(order.size(), 2u) << "a second Term does nothing";
  // After Term the module behaves as if never initialized again.
  EXPECT_EQ(module.GetClassObject(CLSID_Halvex, IidOf<IClassFactory>(), &out), E_UNEXPECTED);
  EXPECT_EQ(module.AddTermFunc([] {}), E_UNEXPECTED);

  // A client's reference outlives the module's; it still works and still holds the lock.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  IUnknown* driver = nullptr;
  // The held class object still creates drivers after Term.
  ASSERT_EQ(held->CreateInstance(nullptr, IidOf<IUnknown>(), reinterpret_cast<void**>(&driver)), S_OK);
  driver->Release();
  held->Release();
}

}  // namespace
}  // namespace halvx::module
