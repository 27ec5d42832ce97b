// Raw message writes and reads through the driver's direct I/O functions.
#include "raw_io.h"

#include <vector>

namespace halvx::cli {

ViStatus WriteMessage(ViSession vi, std::string text) {
  // Instruments end a message at a newline; add one unless the text brings it.
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  ViInt64 written = 0;
  return halvx_viWrite(vi, static_cast<ViInt64>(text.size()), reinterpret_cast<ViConstBuf>(text.data()), &written);
}

ViStatus ReadMessage(ViSession vi, std::string* reply) {
  std::vector<ViByte> buffer(64 * 1024);
  ViInt64 count = 0;
  const ViStatus status = halvx_viRead(vi, static_cast<ViInt32>(buffer.size()), buffer.data(), &count);
  if (status < 0) return status;
  reply->assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
  while (!reply->empty() && (reply->back() == '\n' || reply->back() == '\r')) reply->pop_back();
  return status;
}

}  // namespace halvx::cli
