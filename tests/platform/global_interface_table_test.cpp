// Global interface table: register, get (any thread), revoke, stale cookies, concurrency.
#include "halvx/com/global_interface_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "halvx/com/class_registry.h"
#include "halvx/com/com_ptr.h"
#include "test_objects.h"

namespace halvx::com::test {
namespace {

// Each call gives a new reference to the process-wide table.
ComPtr<IGlobalInterfaceTable> Table() {
  ComPtr<IGlobalInterfaceTable> git;
  EXPECT_EQ(GetGlobalInterfaceTable(git.ReleaseAndGetAddressOf()), S_OK);
  return git;
}

// Creates a CFooBar with no outer object and asks for IFoo. The test objects count each
// destruction in g_fooBarDestroyed, which later tests compare against a saved starting value.
ComPtr<IFoo> NewFoo() {
  ComPtr<IFoo> foo;
  EXPECT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  return foo;
}

// Both calls return one and the same object. It answers IUnknown, but not an interface unrelated
// to the table such as IFoo.
TEST(GlobalInterfaceTable, OneTablePerProcess) {
  ComPtr<IGlobalInterfaceTable> a = Table(), b = Table();
  EXPECT_EQ(a.Get(), b.Get());
  ComPtr<IUnknown> unk;
  EXPECT_EQ(a.As(&unk), S_OK);
  ComPtr<IFoo> notThere;
  EXPECT_EQ(a.As(&notThere), E_NOINTERFACE);
  EXPECT_EQ(GetGlobalInterfaceTable(nullptr), E_POINTER);
}

// Registering adds one reference, so the object outlives the local ComPtr. Each get adds another.
// Revoking drops the table's reference, and the object is destroyed when the last fetched pointer
// goes.
TEST(GlobalInterfaceTable, RegisterGetRevoke) {
  const int destroyed = g_fooBarDestroyed.load();
  auto git = Table();
  DWORD cookie = 0;
  {
    ComPtr<IFoo> foo = NewFoo();
    ASSERT_EQ(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IFoo>(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // A count of 2 is the local pointer plus the table's reference.
    EXPECT_EQ(RefCount(foo.Get()), 2u);  // the table holds one reference
  }
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed);  // kept alive by the table

  ComPtr<IFoo> got;
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IidOf<IFoo>(), reinterpret_cast<void**>(got.GetAddressOf())), S_OK);
  EXPECT_EQ(got->Foo(), 1);
  // Here the count is got plus the table's reference, since the registering pointer is already
  // gone.
  EXPECT_EQ(RefCount(got.Get()), 2u);
  // Any interface of the object can be asked for.
  ComPtr<IBar> bar;
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IidOf<IBar>(), reinterpret_cast<void**>(bar.GetAddressOf())), S_OK);
  EXPECT_EQ(bar->Bar(), 2);
  // Seeded with a non-null dummy so a failed get can be seen writing null.
  void* baz = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IidOf<IBaz>(), &baz), E_NOINTERFACE);
  EXPECT_EQ(baz, nullptr);
  bar.Reset();

  ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
  // After the revoke, got holds the only reference; resetting it destroys the object, so the
  // destruction count rises by exactly one.
  EXPECT_EQ(RefCount(got.Get()), 1u);
  got.Reset();
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
}

// A revoked cookie, 0, and 0xFFFFFFFF are all unknown. Each gives E_INVALIDARG and nulls the
// output, and a second revoke of the same cookie fails the same way. A null output gives
// E_POINTER. The final count of 1 shows no failed call left a reference behind.
TEST(GlobalInterfaceTable, RevokedAndUnknownCookiesFail) {
  auto git = Table();
  ComPtr<IFoo> foo = NewFoo();
  DWORD cookie = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IFoo>(), &cookie), S_OK);
  ASSERT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);

  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IidOf<IFoo>(), &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
  EXPECT_EQ(git->GetInterfaceFromGlobal(0, IidOf<IFoo>(), &p), E_INVALIDARG);
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(0), E_INVALIDARG);
  EXPECT_EQ(git->GetInterfaceFromGlobal(0xFFFFFFFFu, IidOf<IFoo>(), &p), E_INVALIDARG);
  EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IidOf<IFoo>(), nullptr), E_POINTER);
  EXPECT_EQ(RefCount(foo.Get()), 1u);
}

// After stale is revoked, 100 registrations of a second object must each get a cookie that differs
// from stale and from every other. So a reused entry can never be reached through an old cookie.
TEST(GlobalInterfaceTable, AStaleCookieNeverReachesANewObject) {
  auto git = Table();
  ComPtr<IFoo> first = NewFoo();
  DWORD stale = 0;
  ASSERT_EQ(git->RegisterInterfaceInGlobal(first.Get(), IidOf<IFoo>(), &stale), S_OK);
  ASSERT_EQ(git->RevokeInterfaceFromGlobal(stale), S_OK);

  ComPtr<IFoo> second = NewFoo();
  std::set<DWORD> cookies;
  for (int i = 0; i < 100; ++i) {
    DWORD c = 0;
    ASSERT_EQ(git->RegisterInterfaceInGlobal(second.Get(), IidOf<IFoo>(), &c), S_OK);
    EXPECT_NE(c, stale);
    EXPECT_TRUE(cookies.insert(c).second) << "cookie " << c << " handed out twice";
  }
  void* p = nullptr;
  EXPECT_EQ(git->GetInterfaceFromGlobal(stale, IidOf<IFoo>(), &p), E_INVALIDARG);
  // Each of the 100 registrations held one reference; revoking them all brings the count back to
  // the local pointer alone.
  for (DWORD c : cookies) ASSERT_EQ(git->RevokeInterfaceFromGlobal(c), S_OK);
  EXPECT_EQ(RefCount(second.Get()), 1u);
}

// A failed registration writes 0 to the cookie and takes no reference. The cookie is preset to 123
// so the write can be seen. A null object or a null cookie pointer gives E_INVALIDARG; an
// interface the object lacks gives E_NOINTERFACE.
TEST(GlobalInterfaceTable, RegisterChecksItsArguments) {
  auto git = Table();
  ComPtr<IFoo> foo = NewFoo();
  DWORD cookie = 123;
  EXPECT_EQ(git->RegisterInterfaceInGlobal(nullptr, IidOf<IFoo>(), &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IFoo>(), nullptr), E_INVALIDARG);
  cookie = 123;
  EXPECT_EQ(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IBaz>(), &cookie), E_NOINTERFACE);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(RefCount(foo.Get()), 1u);
}

TEST(GlobalInterfaceTable, ACookieFromOneThreadWorksOnAnother) {
  auto git = Table();
  DWORD cookie = 0;
  // Registration, get and revoke each run on a different thread. The table's reference keeps the
  // object alive after the registering thread's ComPtr is destroyed.
  std::thread([&] {
    ComPtr<IFoo> foo = NewFoo();
    ASSERT_EQ(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IFoo>(), &cookie), S_OK);
  }).join();
  ComPtr<IFoo> got;
  ASSERT_EQ(git->GetInterfaceFromGlobal(cookie, IidOf<IFoo>(), reinterpret_cast<void**>(got.GetAddressOf())), S_OK);
  EXPECT_EQ(got->Foo(), 1);
  HRESULT revoked = E_FAIL;
  std::thread([&] { revoked = git->RevokeInterfaceFromGlobal(cookie); }).join();
  EXPECT_EQ(revoked, S_OK);
}

// Four threads each loop 500 times over one object of their own: register, get IBar, revoke, then
// revoke again. Any unexpected result is counted. After the joins, each thread's object has been
// destroyed exactly once, so the count rises by kThreads.
TEST(GlobalInterfaceTable, ConcurrentRegisterGetRevoke) {
  const int destroyed = g_fooBarDestroyed.load();
  auto git = Table();
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      ComPtr<IFoo> foo = NewFoo();
      for (int i = 0; i < kRounds; ++i) {
        DWORD c = 0;
        if (FAILED(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IFoo>(), &c))) ++failures;
        ComPtr<IBar> bar;
        if (FAILED(git->GetInterfaceFromGlobal(c, IidOf<IBar>(), reinterpret_cast<void**>(bar.GetAddressOf()))))
          ++failures;
        if (FAILED(git->RevokeInterfaceFromGlobal(c))) ++failures;
        // The second revoke of the same cookie must fail, so a success here is counted as a
        // failure.
        if (SUCCEEDED(git->RevokeInterfaceFromGlobal(c))) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + kThreads);
}

TEST(GlobalInterfaceTable, GetsRaceARevokeSafely) {
  // Readers fetch one cookie while the owner revokes it: each get either succeeds with a live
  // object or fails cleanly, and the object goes exactly once.
  const int destroyed = g_fooBarDestroyed.load();
  auto git = Table();
  DWORD cookie = 0;
  {
    ComPtr<IFoo> foo = NewFoo();
    ASSERT_EQ(git->RegisterInterfaceInGlobal(foo.Get(), IidOf<IFoo>(), &cookie), S_OK);
  }
  // go holds the readers at a start line. readersStarted lets the main thread wait until all three
  // are spinning before it revokes, so the revoke overlaps the gets.
  std::atomic<bool> go{false};
  std::atomic<int> bad{0};
  std::atomic<int> readersStarted{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      ++readersStarted;
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) {
        ComPtr<IFoo> got;
        const HRESULT hr =
            git->GetInterfaceFromGlobal(cookie, IidOf<IFoo>(), reinterpret_cast<void**>(got.GetAddressOf()));
        // A success must yield a working object, so Foo returns 1. Any other result must be
        // exactly E_INVALIDARG, with got left null.
        if (hr == S_OK) {
          if (got->Foo() != 1) ++bad;
        } else if (hr != E_INVALIDARG || got) {
          ++bad;
        }
      }
    });
  while (readersStarted.load() < 3) std::this_thread::yield();
  go = true;
  EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  // One destruction: the table held the last reference, and no reader's get kept one past its loop
  // iteration.
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
}

TEST(GlobalInterfaceTable, ReachableThroughCoCreateInstance) {
  // The apartment is set up multithreaded only around the CoCreateInstance calls and torn down at
  // the end.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ComPtr<IGlobalInterfaceTable> viaCreate;
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                             IidOf<IGlobalInterfaceTable>(), reinterpret_cast<void**>(viaCreate.GetAddressOf())),
            S_OK);
  // Activation by class id returns the same object as GetGlobalInterfaceTable.
  EXPECT_EQ(viaCreate.Get(), Table().Get());
  IUnknown* outer = viaCreate.Get();
  void* p = nullptr;
  // Passing any outer object is refused with CLASS_E_NOAGGREGATION.
  EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, outer, CLSCTX_INPROC_SERVER, IidOf<IUnknown>(), &p),
            CLASS_E_NOAGGREGATION);
  CoUninitialize();
}

}  // namespace
}  // namespace halvx::com::test
