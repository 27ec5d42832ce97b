// The attribute table (one row per attribute, sorted by ID) and the generic reads and writes by
// type that serve its rows.
#include "ivic/attribute_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "halvx/interfaces.h"
#include "ivic/ivic_session.h"
#include "ivic/resolve_selector.h"

namespace halvx::ivic {
namespace {

constexpr std::string_view kNullValueText = "Parameter AttributeValue is VI_NULL.";

// ---- Value conversions between the IVI-C type and the property's COM type -------------------

struct BoolConv {
  using CType = ViBoolean;
  static constexpr AttrType kType = AttrType::kBoolean;
  template <class T>
  static CType Out(T v) {
    return v ? VI_TRUE : VI_FALSE;
  }
  template <class T>
  static T In(CType v) {
    return ToVariantBool(v);
  }
};
// 16-bit registers: sign-extended on read, low 16 bits written.
struct Int16Conv {
  using CType = ViInt32;
  static constexpr AttrType kType = AttrType::kInt32;
  template <class T>
  static CType Out(T v) {
    return static_cast<std::int16_t>(v);
  }
  template <class T>
  static T In(CType v) {
    return static_cast<T>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
  }
};
// 8-bit registers: zero-extended on read, low 8 bits written.
struct Byte8Conv {
  using CType = ViInt32;
  static constexpr AttrType kType = AttrType::kInt32;
  template <class T>
  static CType Out(T v) {
    return static_cast<std::uint8_t>(v);
  }
  template <class T>
  static T In(CType v) {
    return static_cast<T>(static_cast<std::uint32_t>(v) & 0xFFu);
  }
};
// 32-bit integers and enumerations pass unchanged.
struct Int32Conv {
  using CType = ViInt32;
  static constexpr AttrType kType = AttrType::kInt32;
  template <class T>
  static CType Out(T v) {
    return static_cast<CType>(v);
  }
  template <class T>
  static T In(CType v) {
    return static_cast<T>(v);
  }
};
struct Real64Conv {
  using CType = ViReal64;
  static constexpr AttrType kType = AttrType::kReal64;
  template <class T>
  static CType Out(T v) {
    return v;
  }
  template <class T>
  static T In(CType v) {
    return v;
  }
};

template <class M>
struct GetterOf;
template <class C, class T>
struct GetterOf<HRESULT (C::*)(T*)> {
  using Value = T;
};
template <class M>
struct SetterOf;
template <class C, class T>
struct SetterOf<HRESULT (C::*)(T)> {
  using Value = T;
};

// ---- Reads and writes -------------------------------------------------------------------------

// Where the reads marked "session may be 0" get their object without a session.
template <class I>
[[nodiscard]] ViStatus AcquireDriver(ViSession vi, bool sessionZeroAllowed, ComPtr<I>* itf) {
  if (vi != 0 || !sessionZeroAllowed) return GetDriverInterface(vi, itf);
  if (FAILED(EnsureComInitialized())) return kStatusFailure;
  const HRESULT created = CreateDriverObject(IidOf<I>(), reinterpret_cast<void**>(itf->ReleaseAndGetAddressOf()));
  if (created == E_OUTOFMEMORY) return ReportOutOfMemory(0);
  if (FAILED(created) || !*itf) return kStatusFailure;
  return VI_SUCCESS;
}

template <class I, class Conv, auto Get, bool SessionZero = false>
[[nodiscard]] ViStatus DriverRead(const AttributeEntry& entry, ViSession vi, ViConstString, ViInt32, void* value) {
  if (!value) return SetSessionError(vi, kStatusNullPointer, kNullValueText);
  ComPtr<I> itf;
  if (const ViStatus st = AcquireDriver(vi, SessionZero, &itf); st != VI_SUCCESS) return st;
  typename GetterOf<decltype(Get)>::Value v{};
  const HRESULT hr = (itf.Get()->*Get)(&v);
  const ViStatus st = MapAttributeResult(vi, hr, entry.name);
  if (SUCCEEDED(hr)) *static_cast<typename Conv::CType*>(value) = Conv::Out(v);
  return st;
}

template <class I, auto Get, bool SessionZero = false>
[[nodiscard]] ViStatus DriverStringRead(const AttributeEntry& entry, ViSession vi, ViConstString, ViInt32 bufferSize,
                                        void* value) {
  ComPtr<I> itf;
  if (const ViStatus st = AcquireDriver(vi, SessionZero, &itf); st != VI_SUCCESS) return st;
  com::Bstr text;
  const HRESULT hr = (itf.Get()->*Get)(text.Receive());
  const ViStatus st = MapAttributeResult(vi, hr, entry.name);
  if (FAILED(hr)) return st;
  const ViStatus copied = CopyStringResult(text.Get(), static_cast<ViChar*>(value), bufferSize);
  return st != VI_SUCCESS ? st : copied;
}

[[nodiscard]] ViStatus PrefixRead(const AttributeEntry&, ViSession, ViConstString, ViInt32 bufferSize, void* value) {
  return CopyStringResult(std::string_view("halvx"), static_cast<ViChar*>(value), bufferSize);
}

template <class I, class Conv, auto Set>
[[nodiscard]] ViStatus DriverWrite(const AttributeEntry& entry, ViSession vi, ViConstString, const void* value) {
  using T = typename SetterOf<decltype(Set)>::Value;
  const T v = Conv::template In<T>(*static_cast<const typename Conv::CType*>(value));
  ComPtr<I> itf;
  if (const ViStatus st = GetDriverInterface(vi, &itf); st != VI_SUCCESS) return st;
  return MapAttributeResult(vi, (itf.Get()->*Set)(v), entry.name);
}

template <class I, class Conv, auto Get>
[[nodiscard]] ViStatus ChannelRead(const AttributeEntry& entry, ViSession vi, ViConstString channelName, ViInt32,
                                   void* value) {
  if (!value) return SetSessionError(vi, kStatusNullPointer, kNullValueText);
  ComPtr<I> ref;
  if (const ViStatus st = RememberedSelector(vi, channelName, &ref); st != VI_SUCCESS) return st;
  if (!ref) {
    if (std::string_view name; IsPlainSelector(channelName, &name)) {
      if (const ViStatus st = ResolvePlainSelector(vi, name, &ref); st != VI_SUCCESS) return st;
    } else {
      std::vector<ComPtr<I>> refs;
      if (const ViStatus st = ResolveSelector(vi, channelName, false, &refs); st != VI_SUCCESS) return st;
      ref = refs.front();
    }
  }
  typename GetterOf<decltype(Get)>::Value v{};
  const HRESULT hr = (ref.Get()->*Get)(&v);
  const ViStatus st = MapAttributeResult(vi, hr, entry.name);
  if (SUCCEEDED(hr)) *static_cast<typename Conv::CType*>(value) = Conv::Out(v);
  return st;
}

template <class I, class Conv, auto Set>
[[nodiscard]] ViStatus ChannelWrite(const AttributeEntry& entry, ViSession vi, ViConstString channelName,
                                    const void* value) {
  using T = typename SetterOf<decltype(Set)>::Value;
  const T v = Conv::template In<T>(*static_cast<const typename Conv::CType*>(value));
  ComPtr<I> ref;
  if (const ViStatus st = RememberedSelector(vi, channelName, &ref); st != VI_SUCCESS) return st;
  if (std::string_view name; !ref && IsPlainSelector(channelName, &name)) {
    if (const ViStatus st = ResolvePlainSelector(vi, name, &ref); st != VI_SUCCESS) return st;
  }
  if (ref) {
    const HRESULT hr = (ref.Get()->*Set)(v);
    return hr == S_OK ? VI_SUCCESS : MapAttributeResult(vi, hr, entry.name);
  }
  std::vector<ComPtr<I>> refs;
  ViStatus st = ResolveSelector(vi, channelName, true, &refs);
  for (const ComPtr<I>& each : refs) {
    if (st != VI_SUCCESS) break;
    const HRESULT hr = (each.Get()->*Set)(v);
    st = hr == S_OK ? VI_SUCCESS : MapAttributeResult(vi, hr, entry.name);
  }
  return st;
}

// ---- The table ----------------------------------------------------------------------------------
// Its rows come from the attributes of idl/halvex.idl (`make idl`), one macro per kind of row.

// Driver-level rows: read-write, read-only, string, and the reads that also work without a session.
#define HX_RW(id, name, Itf, Conv, Prop)                                                                               \
  AttributeEntry {                                                                                                     \
    id, #name, Conv::kType, false, &DriverRead<Itf, Conv, &Itf::get_##Prop>, &DriverWrite<Itf, Conv, &Itf::put_##Prop> \
  }
#define HX_R(id, name, Itf, Conv, Prop) \
  AttributeEntry { id, #name, Conv::kType, false, &DriverRead<Itf, Conv, &Itf::get_##Prop>, nullptr }
#define HX_R0(id, name, Itf, Conv, Prop) \
  AttributeEntry { id, #name, Conv::kType, false, &DriverRead<Itf, Conv, &Itf::get_##Prop, true>, nullptr }
#define HX_S(id, name, Itf, Prop) \
  AttributeEntry { id, #name, AttrType::kString, false, &DriverStringRead<Itf, &Itf::get_##Prop>, nullptr }
#define HX_S0(id, name, Itf, Prop) \
  AttributeEntry { id, #name, AttrType::kString, false, &DriverStringRead<Itf, &Itf::get_##Prop, true>, nullptr }
// Channel-based rows.
#define HX_CRW(id, name, Itf, Conv, Prop)                                    \
  AttributeEntry {                                                           \
    id, #name, Conv::kType, true, &ChannelRead<Itf, Conv, &Itf::get_##Prop>, \
        &ChannelWrite<Itf, Conv, &Itf::put_##Prop>                           \
  }
#define HX_CR(id, name, Itf, Conv, Prop) \
  AttributeEntry { id, #name, Conv::kType, true, &ChannelRead<Itf, Conv, &Itf::get_##Prop>, nullptr }

// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit down to the end marker.
using Op = IIviDriverOperation;
using Id = IIviDriverIdentity;
using Out = IIviDCPwrOutput;
using Ch = IHalvexOutputChannel;
using ChOper = IHalvexOutputChannelStatusOperation;
using ChQues = IHalvexOutputChannelStatusQuestionable;
using Sys = IHalvexSystem;
using Cfg = IHalvexSystemCONFigure;
using Ext = IHalvexSystemExternalControl;
using StOper = IHalvexStatusOperation;
using StQues = IHalvexStatusQuestionable;
using StEsr = IHalvexStatusStandardEvent;
using StByte = IHalvexStatusStatusByte;

constexpr std::array kAttributes{
    HX_RW(1050002, IVI_ATTR_RANGE_CHECK, Op, BoolConv, RangeCheck),
    HX_RW(1050003, IVI_ATTR_QUERY_INSTRUMENT_STATUS, Op, BoolConv, QueryInstrumentStatus),
    HX_RW(1050004, IVI_ATTR_CACHE, Op, BoolConv, Cache),
    HX_RW(1050005, IVI_ATTR_SIMULATE, Op, BoolConv, Simulate),
    HX_RW(1050006, IVI_ATTR_RECORD_COERCIONS, Op, BoolConv, RecordCoercions),
    HX_S(1050007, IVI_ATTR_DRIVER_SETUP, Op, DriverSetup),
    HX_RW(1050021, IVI_ATTR_INTERCHANGE_CHECK, Op, BoolConv, InterchangeCheck),
    HX_R(1050203, IVI_ATTR_CHANNEL_COUNT, IIviDCPwrOutputs, Int32Conv, Count),
    AttributeEntry{1050302, "IVI_ATTR_SPECIFIC_DRIVER_PREFIX", AttrType::kString, false, &PrefixRead, nullptr},
    HX_S(1050304, IVI_ATTR_IO_RESOURCE_DESCRIPTOR, Op, IoResourceDescriptor),
    HX_S(1050305, IVI_ATTR_LOGICAL_NAME, Op, LogicalName),
    HX_S0(1050327, IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, Id, SupportedInstrumentModels),
    HX_S0(1050401, IVI_ATTR_GROUP_CAPABILITIES, Id, GroupCapabilities),
    HX_S(1050510, IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, Id, InstrumentFirmwareRevision),
    HX_S(1050511, IVI_ATTR_INSTRUMENT_MANUFACTURER, Id, InstrumentManufacturer),
    HX_S(1050512, IVI_ATTR_INSTRUMENT_MODEL, Id, InstrumentModel),
    HX_S0(1050513, IVI_ATTR_SPECIFIC_DRIVER_VENDOR, Id, Vendor),
    HX_S0(1050514, IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, Id, Description),
    HX_R0(1050515, IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, Id, Int32Conv, SpecificationMajorVersion),
    HX_R0(1050516, IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, Id, Int32Conv, SpecificationMinorVersion),
    HX_S0(1050551, IVI_ATTR_SPECIFIC_DRIVER_REVISION, Id, Revision),

    HX_RW(1150001, HALVX_ATTR_SYSTEM_IO_TIMEOUT, Sys, Int32Conv, IOTimeout),
    HX_CRW(1150002, HALVX_ATTR_OUTPUT_CURRENT_LIMIT, Ch, Real64Conv, CurrentLimit),
    HX_CRW(1150003, HALVX_ATTR_OUTPUT_ENABLED, Ch, BoolConv, Enabled),
    HX_CRW(1150004, HALVX_ATTR_OUTPUT_OCP, Ch, Real64Conv, OCP),
    HX_CRW(1150005, HALVX_ATTR_OUTPUT_OVP, Ch, Real64Conv, OVP),
    HX_CRW(1150006, HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT, Ch, Real64Conv, TriggeredCurrentLimit),
    HX_CRW(1150007, HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL, Ch, Real64Conv, TriggeredVoltageLevel),
    HX_CRW(1150008, HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, Ch, Int32Conv, TriggerSource),
    HX_CRW(1150009, HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, Ch, Real64Conv, VoltageLevel),
    HX_CRW(1150010, HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY, Ch, Real64Conv, WatchDogDelay),
    HX_CR(1150011, HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION, ChOper, Int16Conv, Condition),
    HX_CRW(1150012, HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE, ChOper, Int16Conv, Enable),
    HX_CR(1150013, HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT, ChOper, Int16Conv, Event),
    HX_CRW(1150014, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE, ChQues, Int16Conv, Enable),
    HX_CR(1150015, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION, ChQues, Int16Conv, Condition),
    HX_CR(1150016, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT, ChQues, Int16Conv, Event),
    HX_CRW(1150017, HALVX_ATTR_OUTPUT_PON_STATE, Ch, Int32Conv, PonState),
    HX_RW(1150018, HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, Cfg, Int32Conv, StartupPriority),
    HX_RW(1150019, HALVX_ATTR_CONFIGURE_REMOTE_SENSING, Cfg, BoolConv, RemoteSensing),
    HX_RW(1150020, HALVX_ATTR_CONFIGURE_ONE_CONTROL, Cfg, Int32Conv, OneControl),
    HX_RW(1150021, HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY, Ext, Int32Conv, CCStatusPolarity),
    HX_RW(1150022, HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY, Ext, Int32Conv, CVStatusPolarity),
    HX_RW(1150023, HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY, Ext, Int32Conv, OutputStatusPolarity),
    HX_RW(1150024, HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY, Ext, Int32Conv, ProtectionStatusPolarity),
    HX_RW(1150025, HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED, Ext, BoolConv, OutputControlEnabled),
    HX_RW(1150026, HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC, Ext, Int32Conv, OutputControlLogic),
    HX_R(1150027, HALVX_ATTR_STATUS_OPERATION_CONDITION, StOper, Int16Conv, Condition),
    HX_R(1150028, HALVX_ATTR_STATUS_OPERATION_EVENT, StOper, Int16Conv, Event),
    HX_RW(1150029, HALVX_ATTR_STATUS_OPERATION_ENABLE, StOper, Int16Conv, Enable),
    HX_R(1150030, HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, StQues, Int16Conv, Condition),
    HX_R(1150032, HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, StQues, Int16Conv, Event),
    HX_RW(1150033, HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE, StQues, Int16Conv, Enable),
    HX_RW(1150034, HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, StEsr, Byte8Conv, Enable),
    HX_R(1150035, HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT, StEsr, Byte8Conv, Event),
    HX_R(1150036, HALVX_ATTR_STATUS_BYTE_CONDITION, StByte, Byte8Conv, Condition),
    HX_RW(1150037, HALVX_ATTR_STATUS_BYTE_ENABLE, StByte, Byte8Conv, Enable),
    HX_RW(1150038, HALVX_ATTR_EXTERNAL_CC_CONTROL, Ext, Int32Conv, CCControl),
    HX_RW(1150039, HALVX_ATTR_EXTERNAL_CV_CONTROL, Ext, Int32Conv, CVControl),
    HX_RW(1150040, HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION, Sys, BoolConv, RecallConfirmation),

    HX_CRW(1250001, IVIDCPWR_ATTR_VOLTAGE_LEVEL, Out, Real64Conv, VoltageLevel),
    HX_CRW(1250002, IVIDCPWR_ATTR_OVP_ENABLED, Out, BoolConv, OVPEnabled),
    HX_CRW(1250003, IVIDCPWR_ATTR_OVP_LIMIT, Out, Real64Conv, OVPLimit),
    HX_CRW(1250004, IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, Out, Int32Conv, CurrentLimitBehavior),
    HX_CRW(1250005, IVIDCPWR_ATTR_CURRENT_LIMIT, Out, Real64Conv, CurrentLimit),
    HX_CRW(1250006, IVIDCPWR_ATTR_OUTPUT_ENABLED, Out, BoolConv, Enabled),
    HX_CRW(1250101, IVIDCPWR_ATTR_TRIGGER_SOURCE, Out, Int32Conv, TriggerSource),
    HX_CRW(1250102, IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT, Out, Real64Conv, TriggeredCurrentLimit),
    HX_CRW(1250103, IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, Out, Real64Conv, TriggeredVoltageLevel),
};
// End of the lines generated from idl/halvex.idl.

#undef HX_RW
#undef HX_R
#undef HX_R0
#undef HX_S
#undef HX_S0
#undef HX_CRW
#undef HX_CR

static_assert(std::is_sorted(kAttributes.begin(), kAttributes.end(),
                             [](const AttributeEntry& a, const AttributeEntry& b) { return a.id < b.id; }),
              "the lookup is a binary search");

// The attribute map's error report: the status with its fixed text.
[[nodiscard]] ViStatus ReportLookupError(ViSession vi, ViStatus status) {
  return SetSessionError(vi, status, IviCMessageText(status));
}

const AttributeEntry* Lookup(ViSession vi, ViAttr id, AttrType type, ViStatus* status) {
  const AttributeEntry* entry = FindAttribute(id);
  if (!entry) {
    *status = ReportLookupError(vi, HALVX_ERROR_INVALID_ATTRIBUTE);
  } else if (entry->type != type) {
    *status = ReportLookupError(vi, HALVX_ERROR_TYPES_DO_NOT_MATCH);
    entry = nullptr;
  }
  return entry;
}

}  // namespace

std::span<const AttributeEntry> AttributeTable() { return kAttributes; }

const AttributeEntry* FindAttribute(ViAttr id) {
  auto it = std::lower_bound(kAttributes.begin(), kAttributes.end(), id,
                             [](const AttributeEntry& e, ViAttr key) { return e.id < key; });
  return it != kAttributes.end() && it->id == id ? &*it : nullptr;
}

ViStatus GetAttribute(ViSession vi, ViConstString channelName, ViAttr id, AttrType type, ViInt32 bufferSize,
                      void* value) {
  ViStatus status = VI_SUCCESS;
  const AttributeEntry* entry = Lookup(vi, id, type, &status);
  if (!entry) return status;
  if (!entry->read) return ReportLookupError(vi, HALVX_ERROR_ATTR_NOT_READABLE);
  return entry->read(*entry, vi, channelName, bufferSize, value);
}

ViStatus SetAttribute(ViSession vi, ViConstString channelName, ViAttr id, AttrType type, const void* value) {
  ViStatus status = VI_SUCCESS;
  const AttributeEntry* entry = Lookup(vi, id, type, &status);
  if (!entry) return status;
  if (!entry->write) return ReportLookupError(vi, HALVX_ERROR_ATTR_NOT_WRITABLE);
  return entry->write(*entry, vi, channelName, value);
}

}  // namespace halvx::ivic
