// The IVI inherent interfaces of the driver object: session, operation options, identity, utility.
#pragma once

#include "halvx/com/bstr.h"
#include "halvx/com/unknown.h"

// Forward declarations let IIviDriver's getters name these three interfaces before their
// definitions below. Only pointers to them appear, so incomplete types are enough.
struct IIviDriverOperation;
struct IIviDriverIdentity;
struct IIviDriverUtility;

// Its pure virtual members, after IUnknown's three, fix the vtable slots a binary client calls in
// declaration order. Reordering, inserting or removing one breaks such clients unless the
// interface gets a new kIid.
struct IIviDriver : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5184-A398-11D4-BA58-000064657374}");
  // By COM convention each get_ hands back an interface pointer holding one reference, which the
  // caller owns and must Release.
  virtual HRESULT get_DriverOperation(IIviDriverOperation** val) = 0;
  virtual HRESULT get_Identity(IIviDriverIdentity** val) = 0;
  virtual HRESULT get_Utility(IIviDriverUtility** val) = 0;
  virtual HRESULT Close() = 0;
  // IdQuery and Reset are VARIANT_BOOLs, where true is VARIANT_TRUE (-1), not 1.
  virtual HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) = 0;
  virtual HRESULT get_Initialized(VARIANT_BOOL* val) = 0;
};

struct IIviComponentIdentity : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5185-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_Description(BSTR* val) = 0;
  virtual HRESULT get_Revision(BSTR* val) = 0;
  virtual HRESULT get_Vendor(BSTR* val) = 0;
};

// Because it derives from IIviComponentIdentity, its vtable holds IUnknown's three slots, then
// Description, Revision and Vendor, then these eight. A pointer to it therefore also serves as an
// IIviComponentIdentity pointer.
struct IIviDriverIdentity : IIviComponentIdentity {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5186-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_InstrumentManufacturer(BSTR* val) = 0;
  virtual HRESULT get_InstrumentModel(BSTR* val) = 0;
  virtual HRESULT get_InstrumentFirmwareRevision(BSTR* val) = 0;
  virtual HRESULT get_Identifier(BSTR* val) = 0;
  virtual HRESULT get_SupportedInstrumentModels(BSTR* val) = 0;
  virtual HRESULT get_SpecificationMajorVersion(LONG* val) = 0;
  virtual HRESULT get_SpecificationMinorVersion(LONG* val) = 0;
  virtual HRESULT get_GroupCapabilities(BSTR* val) = 0;
};

// Each settable option is a get_ and put_ pair in adjacent slots, getter first. LogicalName,
// IoResourceDescriptor and DriverSetup have only a getter.
struct IIviDriverOperation : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5188-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_LogicalName(BSTR* val) = 0;
  virtual HRESULT get_IoResourceDescriptor(BSTR* val) = 0;
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_RangeCheck(VARIANT_BOOL val) = 0;
  virtual HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val) = 0;
  virtual HRESULT get_Cache(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_Cache(VARIANT_BOOL val) = 0;
  virtual HRESULT get_Simulate(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_Simulate(VARIANT_BOOL val) = 0;
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_RecordCoercions(VARIANT_BOOL val) = 0;
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_InterchangeCheck(VARIANT_BOOL val) = 0;
  virtual HRESULT get_DriverSetup(BSTR* val) = 0;
  virtual HRESULT InvalidateAllAttributes() = 0;
  virtual HRESULT ResetInterchangeCheck() = 0;
  virtual HRESULT ClearInterchangeWarnings() = 0;
  virtual HRESULT GetNextCoercionRecord(BSTR* val) = 0;
  virtual HRESULT GetNextInterchangeWarning(BSTR* pbstrWarning) = 0;
};

struct IIviDriverUtility : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5189-A398-11D4-BA58-000064657374}");
  virtual HRESULT Reset() = 0;
  virtual HRESULT ResetWithDefaults() = 0;
  virtual HRESULT Disable() = 0;
  // Both results come back through out parameters. By COM convention the caller owns the returned
  // BSTR and frees it with SysFreeString.
  virtual HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) = 0;
  virtual HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) = 0;
  virtual HRESULT LockObject() = 0;
  virtual HRESULT UnlockObject() = 0;
};
