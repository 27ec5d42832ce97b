// Look-ups over the generated type information.
#include "api/type_library.h"

namespace halvx::api::typelib {

// Each look-up scans Library() in order and returns the first exact, case-sensitive match, or
// null.
const InterfaceInfo* FindInterface(std::string_view name) {
  for (const InterfaceInfo& i : Library().interfaces)
    if (name == i.name) return &i;
  return nullptr;
}

const InterfaceInfo* FindInterface(const IID& iid) {
  for (const InterfaceInfo& i : Library().interfaces)
    if (i.iid == iid) return &i;
  return nullptr;
}

// An exact kind match returns at once; otherwise a get or method look-up falls back to the last
// method with that dispid, while a put never falls back. Example: dispid 0x60010003 on IIviDriver
// has no get, so the default kGet look-up returns Close.
const MemberInfo* FindMember(const InterfaceInfo& itf, std::uint32_t dispid, MemberKind kind) {
  const MemberInfo* any = nullptr;
  for (const MemberInfo& m : itf.members) {
    if (m.dispid != dispid) continue;
    if (m.kind == kind) return &m;
    if (m.kind == MemberKind::kMethod && kind != MemberKind::kPut) any = &m;
  }
  return any;
}

const EnumInfo* FindEnum(std::string_view name) {
  for (const EnumInfo& e : Library().enums)
    if (name == e.name) return &e;
  return nullptr;
}

const CoclassInfo* FindCoclass(std::string_view name) {
  for (const CoclassInfo& c : Library().coclasses)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace halvx::api::typelib
