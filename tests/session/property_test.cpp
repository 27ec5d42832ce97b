// The generic property procedures inside the frame: simulation through the cache, live writes.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "halvx/result_codes.h"
#include "session/property_procedures.h"

namespace halvx::testing {
namespace {

using session::GetCachedProperty;
using session::PropertySpec;
using session::PutCachedProperty;

// Each descriptor is a function-local static, so every call returns the same object. Its method
// name is the one an error text shows, as 'get_VoltageLevel' in NullOutputAndNotInitialized.
const errors::MethodDescriptor& PutVoltage() {
  static const errors::MethodDescriptor d(IidOf<IIviDriverOperation>(), "IIviDCPwrOutput", "put_VoltageLevel");
  return d;
}
const errors::MethodDescriptor& GetVoltage() {
  static const errors::MethodDescriptor d(IidOf<IIviDriverOperation>(), "IIviDCPwrOutput", "get_VoltageLevel");
  return d;
}
const errors::MethodDescriptor& GetEnabled() {
  static const errors::MethodDescriptor d(IidOf<IIviDriverOperation>(), "IIviDCPwrOutput", "get_Enabled");
  return d;
}
// The fields are the query, the reply format, the command format and the default that a simulated
// read returns before any put. "%0.15lg" writes up to 15 significant digits without trailing
// zeros.
const PropertySpec<double> kVoltage{"VOLT?", "%lf", "VOLT %0.15lg", 0.0};
const PropertySpec<VARIANT_BOOL> kEnabled{"OUTP?", "%{VARIANT_BOOL}[^\n]", "OUTP %{VARIANT_BOOL}s", VARIANT_TRUE,
                                          trace::ParamKind::kBool};

using PropertyTest = DriverTest;

// In simulation, a put stores into the attribute cache and a get reads it back, with no I/O.
// InvalidateAllAttributes drops the stored value, so the spec default returns.
TEST_F(PropertyTest, SimulationStoresAndReadsBackWithoutIo) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  double v = -1;
  EXPECT_EQ(GetCachedProperty(*driver_.Get(), GetVoltage(), &v, kVoltage), S_OK);
  EXPECT_EQ(v, 0.0);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(GetCachedProperty(*driver_.Get(), GetEnabled(), &enabled, kEnabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);  // a boolean never set reads true

  EXPECT_EQ(PutCachedProperty(*driver_.Get(), PutVoltage(), 12.5, kVoltage), S_OK);
  EXPECT_EQ(GetCachedProperty(*driver_.Get(), GetVoltage(), &v, kVoltage), S_OK);
  EXPECT_EQ(v, 12.5);
  EXPECT_TRUE(script_->writes.empty());

  ASSERT_EQ(Operation()->InvalidateAllAttributes(), S_OK);
  EXPECT_EQ(GetCachedProperty(*driver_.Get(), GetVoltage(), &v, kVoltage), S_OK);
  EXPECT_EQ(v, 0.0);
}

// Before Initialize, the not-initialized error comes first even with a valid output pointer. The
// explicit <double> is needed because nullptr alone cannot deduce the value type.
TEST_F(PropertyTest, NullOutputAndNotInitialized) {
  double v = 3;
  EXPECT_EQ(GetCachedProperty(*driver_.Get(), GetVoltage(), &v, kVoltage), E_IVI_NOT_INITIALIZED);
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(GetCachedProperty<double>(*driver_.Get(), GetVoltage(), nullptr, kVoltage), E_IVI_NULL_POINTER);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Null pointer passed for method 'get_VoltageLevel', parameter 'val'.");
}

// "%lg" switches to exponent form once the exponent drops below -4, so 0.0001 stays plain and
// 1e-05 becomes "1e-05".
TEST_F(PropertyTest, LivePutSendsTheFormattedCommand) {
  ASSERT_EQ(Init(""), S_OK);
  script_->writes.clear();
  for (double value : {12.5, 0.1, 0.0001, 1e-05})
    EXPECT_EQ(PutCachedProperty(*driver_.Get(), PutVoltage(), value, kVoltage), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"VOLT 12.5", "VOLT 0.1", "VOLT 0.0001", "VOLT 1e-05"}));
  EXPECT_EQ(driver_->Cache().Size(), 0u);  // live calls leave the cache alone
}

// A non-zero "*ESR?" reply after the write turns the put into E_IVI_INSTRUMENT_STATUS only while
// status queries are on. With them off, the same put succeeds.
TEST_F(PropertyTest, RejectedLivePutIsAnInstrumentStatusErrorOnlyWhenPolling) {
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  script_->replies["*ESR?"] = {"32\n"};
  EXPECT_EQ(PutCachedProperty(*driver_.Get(), PutVoltage(), 99.0, kVoltage), E_IVI_INSTRUMENT_STATUS);
  ASSERT_EQ(Operation()->put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
  EXPECT_EQ(PutCachedProperty(*driver_.Get(), PutVoltage(), 99.0, kVoltage), S_OK);
}

}  // namespace
}  // namespace halvx::testing
