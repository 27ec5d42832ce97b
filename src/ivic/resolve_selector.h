// ResolveSelector: an IVI-C channel-name argument turned into references to the selected
// output channels' interfaces.
#pragma once

#include <vector>

#include "halvx.h"
#include "halvx/com/com_ptr.h"
#include "halvx/interfaces.h"

namespace halvx::ivic {

// Expands selector (ranges only with allowRanges, which writing callers pass; reading callers
// pass false and must name at least one output) and fetches each path's output through
// IIviDCPwrOutputs.Item, queried for I. Returns 0 or an IVI-C status; on failure refs holds the
// references collected before it. Defined for IIviDCPwrOutput, IHalvexOutputChannel,
// IHalvexOutputChannelStatusOperation and IHalvexOutputChannelStatusQuestionable.
template <class I>
ViStatus ResolveSelector(ViSession vi, ViConstString selector, bool allowRanges, std::vector<ComPtr<I>>* refs);

// True for the selectors that name exactly one output as they stand: null, empty, or one name of
// letters, digits, '_' and '!' (no blanks, lists, ranges or levels), which need no expansion.
bool IsPlainSelector(ViConstString selector);

// ResolveSelector for a plain selector, without a list: the one output, queried for I.
template <class I>
ViStatus ResolvePlainSelector(ViSession vi, ViConstString selector, ComPtr<I>* ref);

extern template ViStatus ResolvePlainSelector(ViSession, ViConstString, ComPtr<IIviDCPwrOutput>*);
extern template ViStatus ResolvePlainSelector(ViSession, ViConstString, ComPtr<IHalvexOutputChannel>*);
extern template ViStatus ResolvePlainSelector(ViSession, ViConstString, ComPtr<IHalvexOutputChannelStatusOperation>*);
extern template ViStatus ResolvePlainSelector(ViSession, ViConstString, ComPtr<IHalvexOutputChannelStatusQuestionable>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IIviDCPwrOutput>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannel>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusOperation>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusQuestionable>>*);

}  // namespace halvx::ivic
