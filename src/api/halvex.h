// Halvex: the driver class. One object behind the driver's interfaces; each member runs the
// method frame and then the session core or the generic property procedures.
#pragma once

#include <span>

#include "halvx/com/object.h"
#include "halvx/halvx.hpp"
#include "halvx/ivi_driver.h"
#include "session/driver_template.h"
#include "session/session_options.h"

namespace halvx::api {

class Halvex : public com::ObjectRoot,
               public session::_Driver<Halvex>,
               public IIviDriver,
               public IIviDriverOperation,
               public IIviDriverIdentity,
               public IIviDriverUtility,
               public ISupportErrorInfo {
 public:
  static const session::DriverIdentity kIdentity;
  static constexpr const char* kClassName = "Halvex";

  Halvex();
  static std::span<const com::InterfaceMapEntry> InterfaceMap();

  // IIviDriver
  HRESULT get_DriverOperation(IIviDriverOperation** val) override;
  HRESULT get_Identity(IIviDriverIdentity** val) override;
  HRESULT get_Utility(IIviDriverUtility** val) override;
  HRESULT Close() override;
  HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) override;
  HRESULT get_Initialized(VARIANT_BOOL* val) override;

  // IIviComponentIdentity, IIviDriverIdentity
  HRESULT get_Description(BSTR* val) override;
  HRESULT get_Revision(BSTR* val) override;
  HRESULT get_Vendor(BSTR* val) override;
  HRESULT get_InstrumentManufacturer(BSTR* val) override;
  HRESULT get_InstrumentModel(BSTR* val) override;
  HRESULT get_InstrumentFirmwareRevision(BSTR* val) override;
  HRESULT get_Identifier(BSTR* val) override;
  HRESULT get_SupportedInstrumentModels(BSTR* val) override;
  HRESULT get_SpecificationMajorVersion(LONG* val) override;
  HRESULT get_SpecificationMinorVersion(LONG* val) override;
  HRESULT get_GroupCapabilities(BSTR* val) override;

  // IIviDriverOperation
  HRESULT get_LogicalName(BSTR* val) override;
  HRESULT get_IoResourceDescriptor(BSTR* val) override;
  HRESULT get_RangeCheck(VARIANT_BOOL* val) override;
  HRESULT put_RangeCheck(VARIANT_BOOL val) override;
  HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val) override;
  HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val) override;
  HRESULT get_Cache(VARIANT_BOOL* val) override;
  HRESULT put_Cache(VARIANT_BOOL val) override;
  HRESULT get_Simulate(VARIANT_BOOL* val) override;
  HRESULT put_Simulate(VARIANT_BOOL val) override;
  HRESULT get_RecordCoercions(VARIANT_BOOL* val) override;
  HRESULT put_RecordCoercions(VARIANT_BOOL val) override;
  HRESULT get_InterchangeCheck(VARIANT_BOOL* val) override;
  HRESULT put_InterchangeCheck(VARIANT_BOOL val) override;
  HRESULT get_DriverSetup(BSTR* val) override;
  HRESULT InvalidateAllAttributes() override;
  HRESULT ResetInterchangeCheck() override;
  HRESULT ClearInterchangeWarnings() override;
  HRESULT GetNextCoercionRecord(BSTR* val) override;
  HRESULT GetNextInterchangeWarning(BSTR* pbstrWarning) override;

  // IIviDriverUtility
  HRESULT Reset() override;
  HRESULT ResetWithDefaults() override;
  HRESULT Disable() override;
  HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) override;
  HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) override;
  HRESULT LockObject() override;
  HRESULT UnlockObject() override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  using OptionFlag = bool session::SessionOptions::*;
  HRESULT GetOption(const errors::MethodDescriptor& d, VARIANT_BOOL* val, OptionFlag flag);
  HRESULT GetSessionString(const errors::MethodDescriptor& d, BSTR* val, bool requireInitialized,
                           std::string_view (*pick)(const Halvex&));
  HRESULT ResetCore(bool* instrumentFailed);
};

}  // namespace halvx::api
