// Portmapper and rpcbind client calls over the emulator's RPC client.
#include "sim/portmapper_client.h"

#include <charconv>

#include "sim/rpc_client.h"

namespace halvx::sim {
namespace {

// rpcbind's version that lists universal addresses, and its DUMP procedure.
constexpr std::uint32_t kRpcbindVersion3 = 3;
constexpr std::uint32_t kRpcbindVersion4 = 4;
constexpr std::uint32_t kRpcbindDump = 4;
// Bounds of what a DUMP reply may hold: a longer list or string is not a portmapper's.
constexpr std::size_t kMaxEntries = 4096;
constexpr std::size_t kMaxText = 256;

// Every portmapper call goes to the portmapper program and its version. The result is the reply
// body, or nullopt when RpcCallTcp yields none; the callers below treat nullopt as no answer.
std::optional<std::string> Call(const std::string& address, std::uint16_t port,
                                pmap::Procedure proc, const std::string& args, int timeoutMs) {
  return RpcCallTcp(address, port, pmap::kProgram, pmap::kVersion, static_cast<std::uint32_t>(proc),
                    args, timeoutMs);
}

// The boolean result of SET and UNSET.
bool Accepted(const std::optional<std::string>& body) {
  // No reply, or a body too short for one word, counts as refused. Any nonzero word counts as
  // accepted.
  if (!body) return false;
  XdrReader r(*body);
  std::uint32_t ok = 0;
  return r.U32(ok) && ok != 0;
}

}  // namespace

// NULL takes no arguments and returns nothing, so any reply at all shows that something speaks the
// portmapper protocol there.
bool PortmapperAnswers(const std::string& address, std::uint16_t port, int timeoutMs) {
  return Call(address, port, pmap::Procedure::kNull, "", timeoutMs).has_value();
}

std::optional<std::uint32_t> PortmapperGetPort(const std::string& address, std::uint16_t port,
                                               std::uint32_t prog, std::uint32_t vers,
                                               std::uint32_t prot, int timeoutMs) {
  // The query's port field is 0 because GETPORT ignores it. A returned 0 means "not registered"
  // and is passed through; it is distinct from nullopt, which means no reply.
  auto body = Call(address, port, pmap::Procedure::kGetPort,
                   EncodeMapping(PmapMapping{prog, vers, prot, 0}), timeoutMs);
  if (!body) return std::nullopt;
  XdrReader r(*body);
  std::uint32_t value = 0;
  if (!r.U32(value)) return std::nullopt;
  return value;
}

bool PortmapperSet(const std::string& address, std::uint16_t port, const PmapMapping& m,
                   int timeoutMs) {
  return Accepted(Call(address, port, pmap::Procedure::kSet, EncodeMapping(m), timeoutMs));
}

bool PortmapperUnset(const std::string& address, std::uint16_t port, const PmapMapping& m,
                     int timeoutMs) {
  return Accepted(Call(address, port, pmap::Procedure::kUnset, EncodeMapping(m), timeoutMs));
}

std::optional<std::vector<PmapMapping>> PortmapperDump(const std::string& address,
                                                       std::uint16_t port, int timeoutMs) {
  auto body = Call(address, port, pmap::Procedure::kDump, "", timeoutMs);
  if (!body) return std::nullopt;
  XdrReader r(*body);
  std::vector<PmapMapping> list;
  std::uint32_t more = 0;
  // Ends either on a terminating 0 or on a body that runs out. The check after the loop tells the
  // two apart.
  while (r.U32(more) && more != 0) {
    PmapMapping m;
    // The entry cap stops a hostile or broken reply from growing the list without bound.
    if (list.size() >= kMaxEntries || !DecodeMapping(r, m)) return std::nullopt;
    list.push_back(m);
  }
  if (more != 0) return std::nullopt;  // the list ended without its terminator
  return list;
}

// Asks NULL at version 4, so the result is true only when RpcCallTcp yields a body for that
// version. Handle above answers any version but its own with a program-mismatch reply.
bool PortmapperIsRpcbind(const std::string& address, std::uint16_t port, int timeoutMs) {
  return RpcCallTcp(address, port, pmap::kProgram, kRpcbindVersion4,
                    static_cast<std::uint32_t>(pmap::Procedure::kNull), "", timeoutMs)
      .has_value();
}

std::optional<std::vector<RpcbindEntry>> RpcbindDump(const std::string& address, std::uint16_t port,
                                                     int timeoutMs) {
  auto body =
      RpcCallTcp(address, port, pmap::kProgram, kRpcbindVersion3, kRpcbindDump, "", timeoutMs);
  if (!body) return std::nullopt;
  XdrReader r(*body);
  std::vector<RpcbindEntry> list;
  std::uint32_t more = 0;
  while (r.U32(more) && more != 0) {
    RpcbindEntry e;
    // Each version-3 entry carries three strings after the program and version, and each string is
    // capped at kMaxText bytes.
    if (list.size() >= kMaxEntries || !r.U32(e.prog) || !r.U32(e.vers) ||
        !r.Opaque(e.netid, kMaxText) || !r.Opaque(e.uaddr, kMaxText) ||
        !r.Opaque(e.owner, kMaxText)) {
      return std::nullopt;
    }
    list.push_back(std::move(e));
  }
  if (more != 0) return std::nullopt;
  return list;
}

std::optional<IpEndpoint> ParseUniversalAddress(const std::string& uaddr) {
  // Six decimal fields: four of the address, then the port's high and low byte.
  unsigned fields[6];
  const char* p = uaddr.data();
  const char* end = p + uaddr.size();
  for (int i = 0; i < 6; ++i) {
    auto [next, ec] = std::from_chars(p, end, fields[i]);
    // from_chars for unsigned rejects signs and empty fields, and any field above 255 cannot be
    // one byte.
    if (ec != std::errc() || next == p || fields[i] > 255) return std::nullopt;
    p = next;
    if (i < 5) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  // Trailing text after the sixth field, such as "1.2.3.4.5.6.7", fails here.
  if (p != end) return std::nullopt;
  IpEndpoint out;
  out.address = std::to_string(fields[0]) + "." + std::to_string(fields[1]) + "." +
                std::to_string(fields[2]) + "." + std::to_string(fields[3]);
  out.port = static_cast<std::uint16_t>(fields[4] << 8 | fields[5]);
  return out;
}

}  // namespace halvx::sim
