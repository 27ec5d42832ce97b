// hvx_set_io_log_handler and hvx_set_io_log_file: the I/O log's sink for C, C++ and Python.
#include <new>
#include <string>

#include "halvx/extensions.h"
#include "ivic/ivic_session.h"
#include "platform/visa/io_log.h"

ViStatus hvx_set_io_log_handler(hvx_io_log_handler handler, void* context) {
  // The handler and context are passed straight through, and the call always reports success.
  halvx::visa::SetIoLogHandler(handler, context);
  return VI_SUCCESS;
}

ViStatus hvx_set_io_log_file(const char* path_or_stderr) {
  try {
    std::string error;
    // A null path is passed on as an empty string. SetIoLogFile's own error text becomes the
    // session error message.
    const HRESULT hr = halvx::visa::SetIoLogFile(path_or_stderr ? path_or_stderr : "", &error);
    if (hr == E_OUTOFMEMORY) return halvx::ivic::ReportOutOfMemory(VI_NULL);
    if (FAILED(hr)) return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_CANNOT_OPEN_FILE, error);
    return VI_SUCCESS;
  } catch (const std::bad_alloc&) {
    return halvx::ivic::ReportOutOfMemory(VI_NULL);
  }
}
