// The driver's type information at run time: what a type library answers (interfaces with their
// members by dispatch id, help strings, enumeration values, classes). The data is generated from
// idl/halvex.idl.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "halvx/com/guid.h"

namespace halvx::api::typelib {

enum class ParamDirection : std::uint8_t { kIn, kOut, kInOut, kRetval };
enum class MemberKind : std::uint8_t { kGet, kPut, kMethod };

struct ParamInfo {
  const char* name;
  const char* type;  // as the IDL writes it: "double", "BSTR", "HalvexPonStateEnum", "IHalvexSystem*"
  ParamDirection direction;
};

struct MemberInfo {
  int slot;  // counted from the start of the interface, base slots included
  std::uint32_t dispid;
  MemberKind kind;
  const char* name;        // "VoltageLevel"
  const char* methodName;  // "get_VoltageLevel"
  const char* help;
  std::span<const ParamInfo> params;
};

struct InterfaceInfo {
  const char* name;
  IID iid;
  const char* base;
  const char* help;
  std::span<const MemberInfo> members;
};

struct EnumMemberInfo {
  const char* name;
  std::int32_t value;
};

struct EnumInfo {
  const char* name;
  GUID guid;
  std::span<const EnumMemberInfo> members;
};

struct CoclassInfo {
  const char* name;
  CLSID clsid;
  const char* defaultInterface;
  const char* help;
  bool creatable;
  std::span<const char* const> interfaces;
};

struct LibraryInfo {
  const char* name;
  GUID libid;
  const char* version;
  int lcid;
  const char* help;
  const char* helpFile;
  std::span<const InterfaceInfo> interfaces;
  std::span<const EnumInfo> enums;
  std::span<const CoclassInfo> coclasses;
};

const LibraryInfo& Library();

// Look-ups; null when absent.
const InterfaceInfo* FindInterface(std::string_view name);
const InterfaceInfo* FindInterface(const IID& iid);
// The get (or method) carrying dispid on the interface; a put is found with kind kPut.
const MemberInfo* FindMember(const InterfaceInfo& itf, std::uint32_t dispid, MemberKind kind = MemberKind::kGet);
const EnumInfo* FindEnum(std::string_view name);
const CoclassInfo* FindCoclass(std::string_view name);

}  // namespace halvx::api::typelib
