// ResolveSelector over CRepCapSelector, with plain single names resolved without expansion; the
// outputs come through the session, which remembers the last name's output.
#include "ivic/resolve_selector.h"

#include <array>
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
  // The sink holds only the session handle; each selector error it receives is stored as that
  // session's error.
  explicit SessionErrorSink(ViSession vi) : vi_(vi) {}
  // The text is copied into a std::string only to get a null-terminated string for the session
  // store. The store's own status is returned, and ResolveSelector returns that status instead of
  // the selector code whenever it is not VI_SUCCESS.
  std::int32_t SetSelectorError(std::int32_t code, std::string_view text) override {
    return IviSession_SetError(vi_, code, std::string(text).c_str());
  }

 private:
  ViSession vi_;
};

// One output by its name, queried for I.
template <class I>
[[nodiscard]] ViStatus FetchOutput(ViSession vi, std::string_view name, ComPtr<I>* ref) {
  ComPtr<IUnknown> output;
  // On a failed lookup the status is returned as it is, and *ref is left untouched.
  if (const ViStatus st = GetSessionOutput(vi, name, IidOf<I>(), &output); st != VI_SUCCESS) return st;
  // output holds the I pointer the query gave (every interface here derives from IUnknown alone).
  ref->Attach(static_cast<I*>(output.Detach()));
  return VI_SUCCESS;
}

// Letters, digits, '_' and '!': one table look-up per character.
constexpr std::array<bool, 256> kPlainNameChars = [] {
  std::array<bool, 256> table{};
  // Bytes 128 to 255 stay false, so any non-ASCII byte makes a selector non-plain.
  for (int c = 0; c < 256; ++c)
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '!';
  return table;
}();

}  // namespace

// A null selector counts as plain with an empty name, and so does an empty string. For example,
// "Output1" gives true with name "Output1", while "Out 1" stops at the blank and returns false
// with *name unset.
bool IsPlainSelector(ViConstString selector, std::string_view* name) {
  if (!selector) {
    *name = {};
    return true;
  }
  const char* c = selector;
  for (; *c; ++c)
    if (!kPlainNameChars[static_cast<unsigned char>(*c)]) return false;
  *name = std::string_view(selector, static_cast<std::size_t>(c - selector));
  return true;
}

template <class I>
ViStatus ResolvePlainSelector(ViSession vi, std::string_view name, ComPtr<I>* ref) {
  // Resetting first means a failed fetch leaves *ref null rather than holding an earlier output.
  ref->Reset();
  return FetchOutput(vi, name, ref);
}

template <class I>
ViStatus ResolveSelector(ViSession vi, ViConstString selector, bool allowRanges, std::vector<ComPtr<I>>* refs) {
  // Clearing first makes refs hold only this call's outputs, including after a failure.
  refs->clear();
  // Plain names skip CRepCapSelector entirely, and GetSessionOutput alone decides whether the name
  // exists.
  if (std::string_view name; IsPlainSelector(selector, &name)) {
    ComPtr<I> ref;
    const ViStatus st = ResolvePlainSelector(vi, name, &ref);
    if (st == VI_SUCCESS) refs->push_back(std::move(ref));
    return st;
  }
  repcap::CRepCapSelector expanded(selector);
  SessionErrorSink sink(vi);
  if (const ViStatus st = expanded.Expand(&sink, allowRanges); st != VI_SUCCESS) return st;
  if (!allowRanges) {
    // Reading callers get a status from RequireSomePath when the expansion selected no path.
    if (const ViStatus st = expanded.RequireSomePath(&sink); st != VI_SUCCESS) return st;
  }
  for (const repcap::SelectorPath& path : expanded.Paths()) {
    // A path with no level at all is reported as invalid levels.
    if (path.empty()) {
      const ViStatus stored = sink.SetSelectorError(repcap::kSelectorInvalidLevels, repcap::kInvalidLevelsText);
      return stored != VI_SUCCESS ? stored : repcap::kSelectorInvalidLevels;
    }
    ComPtr<I> wanted;
    // Only the path's first level is used to name the output.
    if (const ViStatus st = FetchOutput(vi, path.front(), &wanted); st != VI_SUCCESS) return st;
    refs->push_back(std::move(wanted));
  }
  return VI_SUCCESS;
}

// These instantiations must match the extern declarations in the header, so supporting a new
// interface means adding it in both places.
template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IIviDCPwrOutput>*);
template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannel>*);
template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannelStatusOperation>*);
template ViStatus ResolvePlainSelector(ViSession, std::string_view, ComPtr<IHalvexOutputChannelStatusQuestionable>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IIviDCPwrOutput>>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool, std::vector<ComPtr<IHalvexOutputChannel>>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                  std::vector<ComPtr<IHalvexOutputChannelStatusOperation>>*);
template ViStatus ResolveSelector(ViSession, ViConstString, bool,
                                  std::vector<ComPtr<IHalvexOutputChannelStatusQuestionable>>*);

}  // namespace halvx::ivic
