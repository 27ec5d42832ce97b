// TCP connection set-up shared by the socket and the VXI-11 transport.
#pragma once

#include <cstdint>
#include <string>

#include "halvx/com/hresult.h"

namespace halvx::visa {

// Resolves host and connects within timeoutMs as a whole (-1: no limit); a resolver that does not
// answer costs no more than the time-out. The socket is non-blocking,
// close-on-exec, with TCP_NODELAY set. Failures come with a sentence in *detail: an unknown host
// or a refused connection is VI_ERROR_RSRC_NFOUND, a lookup or connect that did not end within
// the time-out VI_ERROR_TMO, a connect the system forbids VI_ERROR_NPERMISSION.
[[nodiscard]] HRESULT ConnectTcp(const std::string& host, std::uint16_t port, LONG timeoutMs, int* fd,
                                 std::string* detail);

}  // namespace halvx::visa
