// ResolveSelector: an IVI-C channel-name argument turned into references to the selected
// output channels' interfaces.
#pragma once

#include <string_view>
#include <vector>

#include "halvx.h"
#include "halvx/com/com_ptr.h"
#include "halvx/interfaces.h"
#include "ivic/ivic_session.h"

namespace halvx::ivic {

// Expands selector (ranges only with allowRanges, which writing callers pass; reading callers
// pass false and must name at least one output) and fetches each path's output through
// IIviDCPwrOutputs.Item, queried for I. Returns 0 or an IVI-C status; on failure refs holds the
// references collected before it. Defined for IIviDCPwrOutput, IHalvexOutputChannel,
// IHalvexOutputChannelStatusOperation and IHalvexOutputChannelStatusQuestionable.
template <class I>
[[nodiscard]] ViStatus ResolveSelector(ViSession vi, ViConstString selector, bool allowRanges,
                                       std::vector<ComPtr<I>>* refs);

// For the selectors that name exactly one output as they stand: null, empty, or one name of
// letters, digits, '_' and '!' (no blanks, lists, ranges or levels), which need no expansion,
// sets *name to the name (empty for null) and returns true.
bool IsPlainSelector(ViConstString selector, std::string_view* name);

// The output a selector names when the session remembers it as the last one resolved (see
// GetRememberedOutput): 0 with *ref set; 0 with *ref null when not remembered; or a failure.
// Spares a repeated selector its scan.
template <class I>
[[nodiscard]] ViStatus RememberedSelector(ViSession vi, ViConstString selector, ComPtr<I>* ref) {
  ComPtr<IUnknown> output;
  const ViStatus st = GetRememberedOutput(vi, selector, IidOf<I>(), &output);
  // output holds the I pointer the query gave (every interface here derives from IUnknown alone).
  ref->Attach(static_cast<I*>(output.Detach()));
  return st;
}

// ResolveSelector for a plain selector's name, without a list: the one output, queried for I.
template <class I>
[[nodiscard]] ViStatus ResolvePlainSelector(ViSession vi, std::string_view name, ComPtr<I>* ref);

extern template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IIviDCPwrOutput>*);
extern template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannel>*);
extern template ViStatus ResolvePlainSelector(ViSession, std::string_view,
                                              ComPtr<IHalvexOutputChannelStatusOperation>*);
extern template ViStatus ResolvePlainSelector(ViSession, std::string_view,
                                              ComPtr<IHalvexOutputChannelStatusQuestionable>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IIviDCPwrOutput>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannel>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusOperation>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusQuestionable>>*);

}  // namespace halvx::ivic
