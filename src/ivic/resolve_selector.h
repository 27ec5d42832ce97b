// ResolveSelector: an IVI-C channel-name argument turned into references to the selected
// output channels' interfaces.
#pragma once

#include <string_view>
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

// For the selectors that name exactly one output as they stand: null, empty, or one name of
// letters, digits, '_' and '!' (no blanks, lists, ranges or levels), which need no expansion,
// sets *name to the name (empty for null) and returns true.
bool IsPlainSelector(ViConstString selector, std::string_view* name);

// ResolveSelector for a plain selector's name, without a list: the one output, queried for I.
template <class I>
ViStatus ResolvePlainSelector(ViSession vi, std::string_view name, ComPtr<I>* ref);

extern template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IIviDCPwrOutput>*);
extern template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannel>*);
extern template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannelStatusOperation>*);
extern template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannelStatusQuestionable>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IIviDCPwrOutput>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannel>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusOperation>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusQuestionable>>*);

}  // namespace halvx::ivic
