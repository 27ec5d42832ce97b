// Resource names: the grammar as a table of rows, the parsed fields and the canonical form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::visa {

enum class ResourceKind { kTcpipSocket, kTcpipInstr, kAsrlInstr, kTcpipHislip };

// VISA's interface type numbers (what VI_ATTR_INTF_TYPE reports).
enum class InterfaceType : std::uint16_t { kAsrl = 4, kTcpip = 6 };

enum class FieldId { kHost, kPort, kLanDeviceName, kHislipDevice };

struct FieldRule {
  FieldId id;
  std::string_view name;          // as the usage text shows it
  std::string_view defaultValue;  // empty: the field is required
};

// One interface/class pair; the ordered fields between board and class are its grammar, and
// the usage text of an error and the canonical form come from the same fields.
struct GrammarRow {
  ResourceKind kind;
  InterfaceType interfaceType;
  std::string_view interfaceKeyword;  // "TCPIP", "ASRL"
  std::string_view classKeyword;      // "SOCKET", "INSTR"
  bool classOptional;                 // "ASRL1" and "TCPIP::host" mean INSTR
  bool boardMayBePath;                // "ASRL/dev/ttyUSB0::INSTR"
  std::span<const FieldRule> fields;
  // A row that shares its keywords with another is chosen by the start of its device name
  // ("hislip" for HiSLIP, compared without case); empty for the others.
  std::string_view devicePrefix = {};
};

std::span<const GrammarRow> ResourceGrammar();

struct ResourceName {
  const GrammarRow* row = nullptr;
  ResourceKind kind = ResourceKind::kTcpipSocket;
  InterfaceType interfaceType = InterfaceType::kTcpip;
  std::uint16_t board = 0;    // 0 for a serial port given by path
  std::string host;           // without IPv6 brackets
  std::uint16_t port = 0;     // SOCKET only
  std::string lanDeviceName;  // TCPIP INSTR; "inst0" when omitted
  std::string serialPath;     // ASRL: the device file (see below)
  // HiSLIP: the sub-address ("hislip0"), its port (4880 unless ",port" follows the name), and a
  // secure-connection prefix of the host: "@host" asks for a secure anonymous connection,
  // "id@host" for one authenticated with the stored credentials named id.
  std::uint16_t hislipPort = 0;
  bool secureSyntax = false;
  std::string credentialId;
  std::string canonical;  // upper-case keywords, board always written, defaults filled in
};

// ASRLn::INSTR opens /dev/ttyS<n-1> (port 1 is the first serial port, as on the platform);
// ASRL0 has no device file and is "resource not found" when opened.
std::string SerialPathForBoard(std::uint16_t board);

// Parses text (keywords case-insensitive). A malformed name gives VI_ERROR_INV_RSRC_NAME and a
// sentence in *error that names the expected form; a well-formed name of a kind this layer does
// not offer (GPIB, VXI, USB, PXI) gives VI_ERROR_RSRC_NFOUND. So a name that
// parses can be opened by one of the transports. A TCPIP INSTR name whose device starts with
// "hislip" is a HiSLIP resource: TCPIP[board]::[[id]@]host::hislipN[,port][::INSTR].
[[nodiscard]] HRESULT ParseResourceName(std::string_view text, ResourceName* out, std::string* error);

}  // namespace halvx::visa
