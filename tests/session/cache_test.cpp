// Attribute cache entries and invalidate-all through the session's operations.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "halvx/result_codes.h"
#include "session/cache_entry.h"

namespace halvx::testing {
namespace {

using session::NodeCache;

// Entries start invalid: Read returns false until the first Store. InvalidateAll then clears
// validity again, while the pointer e stays usable and can be stored into afresh.
TEST(NodeCache, EntriesStartInvalidAndKeepTheirType) {
  NodeCache cache;
  auto* e = cache.GetOrCreate<double>("IIviDCPwrOutput.VoltageLevel");
  ASSERT_NE(e, nullptr);
  double v = -1;
  EXPECT_FALSE(e->Read(&v));
  e->Store(12.5);
  EXPECT_TRUE(e->Read(&v));
  EXPECT_EQ(v, 12.5);
  // A second GetOrCreate with the identical key and type returns the entry already made, not a new
  // one.
  EXPECT_EQ(cache.GetOrCreate<double>("IIviDCPwrOutput.VoltageLevel"), e);
  // Keys compare exactly, and a key never reads back as another type.
  EXPECT_NE(cache.GetOrCreate<double>("iividcpwroutput.voltagelevel"), e);
  EXPECT_EQ(cache.GetOrCreate<VARIANT_BOOL>("IIviDCPwrOutput.VoltageLevel"), nullptr);

  // The same pointer e is used after this call, so invalidating drops only each entry's validity
  // and keeps the entry object itself.
  cache.InvalidateAll();
  EXPECT_FALSE(e->Read(&v));
  e->Store(3.0);
  EXPECT_TRUE(e->Read(&v));
  EXPECT_EQ(v, 3.0);
}

class CacheInvalidationTest : public DriverTest {
 protected:
  // Each call fetches the same shared entry through the driver's cache and stores 5.0. Every row
  // below therefore starts from a valid entry, whatever the previous row did to it.
  session::CCacheEntry<double>* Seed() {
    auto* e = driver_->Cache().GetOrCreate<double>("IIviDCPwrOutput.VoltageLevel");
    e->Store(5.0);
    return e;
  }
};

TEST_F(CacheInvalidationTest, OperationsThatInvalidateEverything) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  // Each call must return S_OK. The flag invalidates says whether the seeded entry is invalid
  // afterwards: turning the cache on and Disable keep it valid, the other operations clear it.
  struct Row {
    const char* label;
    HRESULT (*call)(DriverTest&);
    bool invalidates;
  };
  const Row rows[] = {
      {"InvalidateAllAttributes", [](DriverTest& t) { return t.Operation()->InvalidateAllAttributes(); }, true},
      {"Cache off", [](DriverTest& t) { return t.Operation()->put_Cache(VARIANT_FALSE); }, true},
      {"Cache on", [](DriverTest& t) { return t.Operation()->put_Cache(VARIANT_TRUE); }, false},
      {"Reset", [](DriverTest& t) { return t.Utility()->Reset(); }, true},
      {"ResetWithDefaults", [](DriverTest& t) { return t.Utility()->ResetWithDefaults(); }, true},
      {"Disable", [](DriverTest& t) { return t.Utility()->Disable(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto* e = Seed();
    EXPECT_EQ(row.call(*this), S_OK);
    // For example, the "Cache off" row expects IsValid() to be false, and the "Disable" row
    // expects it to be true.
    EXPECT_EQ(e->IsValid(), !row.invalidates);
  }
}

// Close empties the session's cache entirely, with Size 0, rather than only marking its entries
// invalid.
TEST_F(CacheInvalidationTest, CloseDiscardsTheSessionEntries) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  Seed();
  ASSERT_EQ(Driver()->Close(), S_OK);
  EXPECT_EQ(driver_->Cache().Size(), 0u);
}

TEST_F(CacheInvalidationTest, CoercionRecordsAndInterchangeWarnings) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  // With recording off and on alike, an empty coercion queue still answers S_OK with a zero-length
  // string.
  for (VARIANT_BOOL record : {VARIANT_FALSE, VARIANT_TRUE}) {
    ASSERT_EQ(Operation()->put_RecordCoercions(record), S_OK);
    com::Bstr s;
    EXPECT_EQ(Operation()->GetNextCoercionRecord(s.Receive()), S_OK);
    ASSERT_NE(s.Get(), nullptr);  // an allocated empty string, not null
    EXPECT_EQ(s.Length(), 0u);
  }
  // w starts non-null, so the check that it is nullptr proves the failing call wrote its output.
  BSTR w = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(Operation()->GetNextInterchangeWarning(&w), E_IVI_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: Does not support this class-compliant feature: method 'GetNextInterchangeWarning'.");
  EXPECT_EQ(Operation()->ClearInterchangeWarnings(), E_IVI_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Operation()->ResetInterchangeCheck(), E_IVI_FUNCTION_NOT_SUPPORTED);
}

TEST(CoercionQueue, OldestFirstAndBounded) {
  // The queue is bounded at 2. Adding "c" drops the oldest entry, "a", so the takes return "b",
  // then "c", then an empty string once the queue is drained.
  session::CoercionQueue q(2);
  q.Add("a");
  q.Add("b");
  q.Add("c");
  EXPECT_EQ(q.TakeNext(), "b");
  EXPECT_EQ(q.TakeNext(), "c");
  EXPECT_EQ(q.TakeNext(), "");
}

}  // namespace
}  // namespace halvx::testing
