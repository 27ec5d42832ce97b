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

extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IIviDCPwrOutput>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannel>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusOperation>>*);
extern template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                         std::vector<ComPtr<IHalvexOutputChannelStatusQuestionable>>*);

}  // namespace halvx::ivic
