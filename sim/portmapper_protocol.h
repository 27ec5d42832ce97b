// The portmapper protocol (program 100000 version 2): procedure numbers, protocol numbers and
// the mapping record in XDR, shared by the emulator's portmapper and its client calls.
#pragma once

#include <cstdint>
#include <string>

#include "sim/rpc.h"

namespace halvx::sim {

namespace pmap {
inline constexpr std::uint32_t kProgram = 100000;
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint16_t kPort = 111;
// Protocol numbers of a mapping.
inline constexpr std::uint32_t kTcp = 6;
inline constexpr std::uint32_t kUdp = 17;

enum class Procedure : std::uint32_t {
  kNull = 0,
  kSet = 1,
  kUnset = 2,
  kGetPort = 3,
  kDump = 4,
};
}  // namespace pmap

struct PmapMapping {
  std::uint32_t prog = 0;
  std::uint32_t vers = 0;
  std::uint32_t prot = 0;
  std::uint32_t port = 0;
};

inline std::string EncodeMapping(const PmapMapping& m) {
  XdrWriter w;
  w.U32(m.prog);
  w.U32(m.vers);
  w.U32(m.prot);
  w.U32(m.port);
  return w.Data();
}

[[nodiscard]] inline bool DecodeMapping(XdrReader& r, PmapMapping& m) {
  return r.U32(m.prog) && r.U32(m.vers) && r.U32(m.prot) && r.U32(m.port);
}

}  // namespace halvx::sim
