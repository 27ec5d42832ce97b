// CCStringWriter's write operations: append, never fail short.
#include "io/format/string_writer.h"

#include <cstring>

namespace halvx::io {
namespace {

// Writes n through the optional count pointer, narrowing it to LONG; a null pointer means the
// caller does not want the count.
void SetCount(LONG* countWritten, std::size_t n) {
  if (countWritten != nullptr) *countWritten = static_cast<LONG>(n);
}

}  // namespace

HRESULT CCStringWriter::PutChar(char ch, bool) {
  dest_->push_back(ch);
  return S_OK;
}

// The BSTR is converted to UTF-8 before appending, so the count reported is the number of UTF-8
// bytes, which can exceed the BSTR's character count.
HRESULT CCStringWriter::WriteBstr(BSTR text, LONG* countWritten, bool) {
  const std::string narrow = com::Utf8FromBstr(text);
  dest_->append(narrow);
  SetCount(countWritten, narrow.size());
  return S_OK;
}

HRESULT CCStringWriter::WriteSafeArray(SAFEARRAY* bytes, LONG count, LONG* countWritten, bool) {
  // The count is reset first so that a rejected call reports zero bytes written.
  SetCount(countWritten, 0);
  if (bytes == nullptr || bytes->cDims != 1 || bytes->rgsabound[0].lLbound != 0 || bytes->vt != VT_UI1 || count < 0) {
    return E_INVALIDARG;
  }
  // At most the array's element count is appended: a count of 10 on a 4-element array appends 4
  // bytes and reports 4.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes->rgsabound[0].cElements);
  dest_->append(static_cast<const char*>(bytes->pvData), n);
  SetCount(countWritten, n);
  return S_OK;
}

HRESULT CCStringWriter::WriteString(const char* text, LONG* countWritten, bool) {
  SetCount(countWritten, 0);
  if (text == nullptr) return E_INVALIDARG;
  const std::size_t n = std::strlen(text);
  dest_->append(text, n);
  SetCount(countWritten, n);
  return S_OK;
}

HRESULT CCStringWriter::WriteBytes(const void* data, LONG count, LONG* countWritten, bool) {
  SetCount(countWritten, 0);
  // A null data pointer is accepted only with a count of zero, which appends nothing.
  if (count < 0 || (data == nullptr && count > 0)) return E_INVALIDARG;
  dest_->append(static_cast<const char*>(data), static_cast<std::size_t>(count));
  SetCount(countWritten, static_cast<std::size_t>(count));
  return S_OK;
}

}  // namespace halvx::io
