// Halvex: the output collections (IHalvexOutputs and IIviDCPwrOutputs are two views of the one
// list of output channels) and the creation of the channels at Initialize.
#include "api/halvex.h"
#include "api/halvex_output_channel.h"
#include "api/method_macros.h"
#include "repcap/rep_cap_collection.h"
#include "session/method_frame.h"

namespace halvx::api {

using session::MethodFrame;
using trace::In;
using trace::Out;

namespace {
const repcap::RepCapDescription kRepCaps[] = {repcap::OutputChannelDescription<HalvexOutputChannel>()};
}  // namespace

HRESULT Halvex::CreateRepCapInstances() { return repCaps_.CreateInstances(kRepCaps, this, this); }

void Halvex::DestroyRepCapInstances() { repCaps_.DestroyInstances(); }

void Halvex::AppendChildNodes(std::vector<session::CNode*>* out) { repCaps_.AppendChildNodes(out); }

const repcap::RepCapList* Halvex::OutputChannels() const { return repCaps_.Find(repcap::kOutputChannelClassName); }

repcap::RepCapCollection Halvex::OutputCollection() {
  return {repCaps_, repcap::kOutputChannelClassName, repcap::kOutputChannelRepCapName, NameSource(), Reporter()};
}

template <class I>
HRESULT Halvex::GetItem(const errors::MethodDescriptor& d, BSTR name, I** val) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({In(d.interfaceName == "IHalvexOutputs" ? "Name" : "OutputName", name)});
  return f.Return(repcap::GetRepCapItem(OutputCollection(), name, IidOf<I>(), reinterpret_cast<void**>(val)));
  HX_API_GUARD_END
}

HRESULT Halvex::GetCount(const errors::MethodDescriptor& d, LONG* val) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({Out("val", val)});
  return f.Return(repcap::GetRepCapCount(OutputCollection(), val));
  HX_API_GUARD_END
}

HRESULT Halvex::GetName(const errors::MethodDescriptor& d, LONG index, BSTR* val) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({In("Index", index), Out("val", val)});
  return f.Return(repcap::GetRepCapName(OutputCollection(), index, val));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexOutputs_get_Item(BSTR Name, IHalvexOutputChannel** Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputs, get_Item);
  return GetItem(kMethod, Name, Val);
  HX_API_GUARD_END
}
HRESULT Halvex::IHalvexOutputs_get_Count(LONG* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputs, get_Count);
  return GetCount(kMethod, Val);
  HX_API_GUARD_END
}
HRESULT Halvex::IHalvexOutputs_get_Name(LONG Index, BSTR* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputs, get_Name);
  return GetName(kMethod, Index, Val);
  HX_API_GUARD_END
}
HRESULT Halvex::IIviDCPwrOutputs_get_Item(BSTR OutputName, IIviDCPwrOutput** val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutputs, get_Item);
  return GetItem(kMethod, OutputName, val);
  HX_API_GUARD_END
}
HRESULT Halvex::IIviDCPwrOutputs_get_Count(LONG* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutputs, get_Count);
  return GetCount(kMethod, val);
  HX_API_GUARD_END
}
HRESULT Halvex::IIviDCPwrOutputs_get_Name(LONG Index, BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutputs, get_Name);
  return GetName(kMethod, Index, val);
  HX_API_GUARD_END
}

}  // namespace halvx::api
