// Halvex: the output collections (IHalvexOutputs and IIviDCPwrOutputs are two views of the one
// list of output channels) and the creation of the channels at Initialize.
#include "api/halvex.h"
#include "api/halvex_output_channel.h"
#include "api/method_macros.h"
#include "repcap/rep_cap_collection.h"

namespace halvx::api {

using session::MemberEntry;
using session::MethodRef;
using session::RunMember;
using trace::In;
using trace::Out;

namespace {
// The single description makes output channels the only repeated capability that CreateInstances
// builds.
const repcap::RepCapDescription kRepCaps[] = {repcap::OutputChannelDescription<HalvexOutputChannel>()};
}  // namespace

// The driver passes itself for both of the two pointer arguments that CreateInstances takes.
HRESULT Halvex::CreateRepCapInstances() { return repCaps_.CreateInstances(kRepCaps, this, this); }

void Halvex::DestroyRepCapInstances() { repCaps_.DestroyInstances(); }

void Halvex::AppendChildNodes(std::vector<session::CNode*>* out) { repCaps_.AppendChildNodes(out); }

// This may return null. EnterSafeStateCore and KeepWithinEnvelopeAfterReset treat a null list as
// having nothing to do.
const repcap::RepCapList* Halvex::OutputChannels() const { return repCaps_.Find(repcap::kOutputChannelClassName); }

// A fresh collection value is built on each call from repCaps_, the output channel names, the name
// source and the reporter.
repcap::RepCapCollection Halvex::OutputCollection() {
  return {repCaps_, repcap::kOutputChannelClassName, repcap::kOutputChannelRepCapName, NameSource(), Reporter()};
}

// The requested interface comes from the template parameter I. One name lookup therefore yields
// IHalvexOutputChannel or IIviDCPwrOutput depending on which collection asked.
template <class I>
HRESULT Halvex::GetItem(MethodRef method, const char* nameParameter, BSTR name, I** val) {
  // Only item lookup requires an initialized session through MemberEntry::kInitialized. Count and
  // Name run with RunMember's default entry.
  return RunMember(*this, method, MemberEntry::kInitialized, {In(nameParameter, name)}, {Out("val", val)}, [&] {
    return repcap::GetRepCapItem(OutputCollection(), name, IidOf<I>(), reinterpret_cast<void**>(val));
  });
}

// GetRepCapCount reports how many channels the collection holds.
HRESULT Halvex::GetCount(MethodRef method, LONG* val) {
  return RunMember(*this, method, {Out("val", val)}, [&] { return repcap::GetRepCapCount(OutputCollection(), val); });
}

// The index is passed to GetRepCapName as given.
HRESULT Halvex::GetName(MethodRef method, LONG index, BSTR* val) {
  return RunMember(*this, method, {In("Index", index), Out("val", val)},
                   [&] { return repcap::GetRepCapName(OutputCollection(), index, val); });
}

// Both collections share the three helpers. They differ only in the method descriptor and in the
// parameter name that appears in the trace.
HRESULT Halvex::IHalvexOutputs_get_Item(BSTR Name, IHalvexOutputChannel** Val) {
  return GetItem(HX_METHOD(IHalvexOutputs, get_Item), "Name", Name, Val);
}
HRESULT Halvex::IHalvexOutputs_get_Count(LONG* Val) { return GetCount(HX_METHOD(IHalvexOutputs, get_Count), Val); }
HRESULT Halvex::IHalvexOutputs_get_Name(LONG Index, BSTR* Val) {
  return GetName(HX_METHOD(IHalvexOutputs, get_Name), Index, Val);
}
HRESULT Halvex::IIviDCPwrOutputs_get_Item(BSTR OutputName, IIviDCPwrOutput** val) {
  return GetItem(HX_METHOD(IIviDCPwrOutputs, get_Item), "OutputName", OutputName, val);
}
HRESULT Halvex::IIviDCPwrOutputs_get_Count(LONG* val) { return GetCount(HX_METHOD(IIviDCPwrOutputs, get_Count), val); }
HRESULT Halvex::IIviDCPwrOutputs_get_Name(LONG Index, BSTR* val) {
  return GetName(HX_METHOD(IIviDCPwrOutputs, get_Name), Index, val);
}

}  // namespace halvx::api
