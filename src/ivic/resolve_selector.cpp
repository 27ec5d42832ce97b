// ResolveSelector over CRepCapSelector: one driver fetch and one Item call per selected path.
#include "ivic/resolve_selector.h"

#include <string>
#include <type_traits>

#include "ivic/ivic_session.h"
#include "platform/ivicshared/ivi_session.h"
#include "repcap/rep_cap_selector.h"

namespace halvx::ivic {
namespace {

// Selector failures keep the store's own failure when the session's error cannot be stored.
class SessionErrorSink final : public repcap::ISelectorErrorSink {
 public:
  explicit SessionErrorSink(ViSession vi) : vi_(vi) {}
  std::int32_t SetSelectorError(std::int32_t code, std::string_view text) override {
    return IviSession_SetError(vi_, code, std::string(text).c_str());
  }

 private:
  ViSession vi_;
};

}  // namespace

template <class I>
ViStatus ResolveSelector(ViSession vi, ViConstString selector, bool allowRanges, std::vector<ComPtr<I>>* refs) {
  refs->clear();
  repcap::CRepCapSelector expanded(selector);
  SessionErrorSink sink(vi);
  if (const ViStatus st = expanded.Expand(&sink, allowRanges)) return st;
  if (!allowRanges) {
    if (const ViStatus st = expanded.RequireSomePath(&sink)) return st;
  }
  for (const repcap::SelectorPath& path : expanded.Paths()) {
    ComPtr<IIviDCPwrOutputs> outputs;
    if (const ViStatus st = GetDriverInterface(vi, &outputs)) return st;
    if (path.empty()) {
      const ViStatus stored = sink.SetSelectorError(repcap::kSelectorInvalidLevels, repcap::kInvalidLevelsText);
      return stored != 0 ? stored : repcap::kSelectorInvalidLevels;
    }
    com::Bstr name(path.front());
    ComPtr<IIviDCPwrOutput> output;
    const HRESULT hr = outputs->get_Item(name.Get(), output.GetAddressOf());
    if (FAILED(hr)) return MapResultToStatus(vi, hr);
    ComPtr<I> wanted;
    if constexpr (std::is_same_v<I, IIviDCPwrOutput>) {
      wanted = output;
    } else if (output) {
      output.As(&wanted);
    }
    if (!wanted) return kStatusFailure;
    refs->push_back(std::move(wanted));
  }
  return 0;
}

template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IIviDCPwrOutput>>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannel>>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannelStatusOperation>>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                  std::vector<ComPtr<IHalvexOutputChannelStatusQuestionable>>*);

}  // namespace halvx::ivic
