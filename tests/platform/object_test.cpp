// Object helper: QueryInterface from the map, the atomic count, IUnknown identity, aggregation.
#include "halvx/com/object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "halvx/com/com_ptr.h"
#include "test_objects.h"

namespace halvx::com::test {
namespace {

TEST(Object, CreateAnswersTheMapsInterfacesAndCounts) {
  // Baselines are read first because the destroy counter and the live count are shared by every
  // test in the program.
  const int destroyed = g_fooBarDestroyed.load();
  const long live = LiveObjectCount();
  IFoo* foo = nullptr;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(&foo)), S_OK);
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(LiveObjectCount(), live + 1);
  EXPECT_EQ(foo->Foo(), 1);
  // A new object starts with one reference, the one handed to the caller.
  EXPECT_EQ(RefCount(foo), 1u);

  IBar* bar = nullptr;
  ASSERT_EQ(foo->QueryInterface(IidOf<IBar>(), reinterpret_cast<void**>(&bar)), S_OK);
  EXPECT_EQ(bar->Bar(), 2);
  EXPECT_EQ(RefCount(foo), 2u);  // one count for the whole object
  EXPECT_EQ(bar->AddRef(), 3u);
  EXPECT_EQ(bar->Release(), 2u);
  EXPECT_EQ(bar->Release(), 1u);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed);
  // The last release returns 0 and destroys the object. That moves the destroy counter by one and
  // brings the live count back to the baseline.
  EXPECT_EQ(foo->Release(), 0u);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
  EXPECT_EQ(LiveObjectCount(), live);
}

TEST(Object, UnknownInterfacesAndNullOutputs) {
  ComPtr<IFoo> foo;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  // A non-null sentinel, so the failed query must actively write null.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(foo->QueryInterface(IidOf<IBaz>(), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(foo->QueryInterface(IidOf<IBar>(), nullptr), E_POINTER);
  EXPECT_EQ(RefCount(foo.Get()), 1u);  // failed queries count nothing

  // Sentinel again: creating for an interface the object lacks must null the output.
  IFoo* none = reinterpret_cast<IFoo*>(0x1);
  EXPECT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IBaz>(), reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // A null output pointer is refused with E_POINTER.
  EXPECT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), nullptr), E_POINTER);
}

TEST(Object, IUnknownIsTheSameFromEveryInterface) {
  ComPtr<IFoo> foo;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(foo.GetAddressOf())),
            S_OK);
  ComPtr<IBar> bar;
  ASSERT_EQ(foo.As(&bar), S_OK);
  ComPtr<IUnknown> u1, u2, u3;
  ASSERT_EQ(foo.As(&u1), S_OK);
  ASSERT_EQ(bar.As(&u2), S_OK);
  ASSERT_EQ(u1.As(&u3), S_OK);
  // Every route to IUnknown (from IFoo, from IBar, or from IUnknown itself) gives the same
  // pointer.
  EXPECT_EQ(u1.Get(), u2.Get());
  EXPECT_EQ(u1.Get(), u3.Get());
  // Interfaces reached again are the same pointers (symmetric, transitive).
  ComPtr<IFoo> foo2;
  ASSERT_EQ(bar.As(&foo2), S_OK);
  EXPECT_EQ(foo2.Get(), foo.Get());
}

TEST(Object, CreateHandsOutTheImplementation) {
  const int destroyed = g_fooBarDestroyed.load();
  ComObject<CFooBar>* obj = nullptr;
  // Create hands back the implementation type itself with one reference, so two releases after one
  // AddRef destroy it.
  ASSERT_EQ(ComObject<CFooBar>::Create(&obj), S_OK);
  EXPECT_EQ(obj->Foo(), 1);
  EXPECT_EQ(obj->AddRef(), 2u);
  EXPECT_EQ(obj->Release(), 1u);
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
  EXPECT_EQ(ComObject<CFooBar>::Create(nullptr), E_POINTER);
}

TEST(Object, FailingFinalConstructDestroysTheObject) {
  const long live = LiveObjectCount();
  IFoo* foo = reinterpret_cast<IFoo*>(0x1);
  // The failure from the construction step is passed through as E_OUTOFMEMORY. The output is
  // nulled and the live count is unchanged, so the half-built object did not survive.
  EXPECT_EQ(ComObject<CFailingConstruct>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(&foo)),
            E_OUTOFMEMORY);
  EXPECT_EQ(foo, nullptr);
  EXPECT_EQ(LiveObjectCount(), live);
}

TEST(Object, CountingIsAtomicAcrossThreads) {
  const int destroyed = g_fooBarDestroyed.load();
  IFoo* foo = nullptr;
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(&foo)), S_OK);
  std::vector<std::thread> threads;
  // Four threads each run 20000 AddRef and Release pairs. A non-atomic count could lose updates
  // and end away from 1.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([foo] {
      for (int i = 0; i < 20000; ++i) {
        foo->AddRef();
        foo->Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(RefCount(foo), 1u);
  foo->Release();
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
}

TEST(Object, AggregationRequiresIUnknownFromTheOuter) {
  const long live = LiveObjectCount();
  Outer outer;
  IFoo* foo = reinterpret_cast<IFoo*>(0x1);
  // An outer unknown together with any interface other than IUnknown is refused with
  // CLASS_E_NOAGGREGATION.
  EXPECT_EQ(ComObject<CFooBar>::CreateObject(&outer, IidOf<IFoo>(), reinterpret_cast<void**>(&foo)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(foo, nullptr);
  EXPECT_EQ(LiveObjectCount(), live);
  // The outer's count is still 1, so the refused creation took no reference on it.
  EXPECT_EQ(outer.refs.load(), 1u);
}

TEST(Object, AggregatedObjectDelegatesToTheOuter) {
  const int destroyed = g_fooBarDestroyed.load();
  const long live = LiveObjectCount();
  Outer outer;
  // An aggregated object must be created for IUnknown. The pointer returned is the inner,
  // non-delegating unknown, distinct from the outer.
  ASSERT_EQ(ComObject<CFooBar>::CreateObject(&outer, IidOf<IUnknown>(), reinterpret_cast<void**>(&outer.inner)), S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(LiveObjectCount(), live + 1);
  EXPECT_EQ(outer.refs.load(), 1u);  // creating the inner object leaves the outer's count alone
  EXPECT_EQ(RefCount(outer.inner), 1u);

  // The outer exposes the inner's IFoo; counting on it goes to the outer.
  IFoo* foo = nullptr;
  ASSERT_EQ(outer.QueryInterface(IidOf<IFoo>(), reinterpret_cast<void**>(&foo)), S_OK);
  // A query made through the outer adds a reference to the outer only. The inner count stays at 1.
  EXPECT_EQ(outer.refs.load(), 2u);
  EXPECT_EQ(RefCount(outer.inner), 1u);
  EXPECT_EQ(foo->Foo(), 1);
  foo->AddRef();
  EXPECT_EQ(outer.refs.load(), 3u);
  foo->Release();
  EXPECT_EQ(outer.refs.load(), 2u);

  // The inner's interfaces answer IUnknown with the outer's identity, and ask the outer for the
  // rest (the outer here does not expose IBar, so neither does the aggregate).
  IUnknown* identity = nullptr;
  ASSERT_EQ(foo->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  void* bar = nullptr;
  // The inner object implements IBar, but the query is delegated to the outer, which does not
  // forward it.
  EXPECT_EQ(foo->QueryInterface(IidOf<IBar>(), &bar), E_NOINTERFACE);

  // The inner unknown is the object's own identity and count.
  IUnknown* innerSelf = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(&innerSelf)), S_OK);
  EXPECT_EQ(innerSelf, outer.inner);
  // A query for IUnknown on the inner unknown counts on the inner itself, unlike queries on the
  // inner's other interfaces.
  EXPECT_EQ(RefCount(outer.inner), 2u);
  innerSelf->Release();
  IBar* innerBar = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IidOf<IBar>(), reinterpret_cast<void**>(&innerBar)), S_OK);
  EXPECT_EQ(outer.refs.load(), 3u);  // what the inner unknown hands out counts on the outer
  innerBar->Release();

  foo->Release();
  // With all interface references released, the outer's count is back to its own single reference.
  // The inner object stays alive.
  EXPECT_EQ(outer.refs.load(), 1u);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed);
  // Only releasing the inner unknown destroys the inner object.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
  EXPECT_EQ(LiveObjectCount(), live);
}

TEST(Object, OuterUnknownIsVisibleToTheImplementation) {
  Outer outer;
  ComObject<CFooBar>* plain = nullptr;
  ASSERT_EQ(ComObject<CFooBar>::Create(&plain), S_OK);
  // A plain object has no outer unknown. The aggregated object created next reports the outer.
  EXPECT_EQ(plain->OuterUnknown(), nullptr);
  plain->Release();

  ASSERT_EQ(ComObject<CFooBar>::CreateObject(&outer, IidOf<IUnknown>(), reinterpret_cast<void**>(&outer.inner)), S_OK);
  IFoo* foo = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IidOf<IFoo>(), reinterpret_cast<void**>(&foo)), S_OK);
  // The IFoo pointer from the inner is cast down to the implementation to read the outer unknown
  // it was given.
  EXPECT_EQ(static_cast<CFooBar*>(foo)->OuterUnknown(), static_cast<IUnknown*>(&outer));
  foo->Release();
  outer.inner->Release();
}

TEST(Object, ComPtrCountsAndMoves) {
  const int destroyed = g_fooBarDestroyed.load();
  {
    ComPtr<IFoo> a;
    ASSERT_EQ(ComObject<CFooBar>::CreateObject(nullptr, IidOf<IFoo>(), reinterpret_cast<void**>(a.GetAddressOf())),
              S_OK);
    // Copying adds a reference. The move below transfers it without changing the count and leaves
    // the source empty.
    ComPtr<IFoo> b = a;
    EXPECT_EQ(RefCount(a.Get()), 2u);
    ComPtr<IFoo> c = std::move(b);
    EXPECT_FALSE(b);  // NOLINT: moved-from is empty by contract
    EXPECT_EQ(RefCount(a.Get()), 2u);
    c = a;  // same object: count unchanged
    EXPECT_EQ(RefCount(a.Get()), 2u);
    IFoo* out = nullptr;
    // CopyTo hands out a new reference, raising the count to 3. Reset then drops c's reference,
    // bringing the count down to 1.
    EXPECT_EQ(c.CopyTo(&out), S_OK);
    EXPECT_EQ(RefCount(a.Get()), 3u);
    out->Release();
    c.Reset();
    EXPECT_EQ(RefCount(a.Get()), 1u);
    // Detach gives up the pointer without releasing it. Attach takes it over without an AddRef, so
    // the count stays at 1.
    IFoo* raw = a.Detach();
    EXPECT_FALSE(a);
    c.Attach(raw);
    EXPECT_EQ(RefCount(c.Get()), 1u);
    ComPtr<IBaz> baz;
    EXPECT_EQ(c.As(&baz), E_NOINTERFACE);
    ComPtr<IFoo> empty;
    // Calling As on an empty pointer gives E_POINTER, not E_NOINTERFACE.
    EXPECT_EQ(empty.As(&baz), E_POINTER);
  }
  // Leaving the scope releases c's reference, which destroys the object exactly once.
  EXPECT_EQ(g_fooBarDestroyed.load(), destroyed + 1);
}

}  // namespace
}  // namespace halvx::com::test
