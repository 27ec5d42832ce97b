// BSTR: length-prefixed UTF-16 strings owned by whoever received them, and an owning wrapper.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "halvx/com/hresult.h"
#include "halvx/export.h"

using BSTR = OLECHAR*;

// Null input allocates an empty string of the given length (contents zeroed).
HALVX_EXPORT BSTR SysAllocString(const OLECHAR* text);
HALVX_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
HALVX_EXPORT BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
// Replaces *target with a copy of text; false on allocation failure.
HALVX_EXPORT bool SysReAllocString(BSTR* target, const OLECHAR* text);
HALVX_EXPORT void SysFreeString(BSTR text);
HALVX_EXPORT UINT SysStringLen(BSTR text);
HALVX_EXPORT UINT SysStringByteLen(BSTR text);

namespace halvx::com {

// UTF-8 is the thread's "ANSI code page" here. Invalid sequences become U+FFFD.
HALVX_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
HALVX_EXPORT std::string Utf16ToUtf8(std::u16string_view text);

// A new BSTR holding text converted from UTF-8; null on allocation failure.
HALVX_EXPORT BSTR BstrFromUtf8(std::string_view text);
// The text of a BSTR converted to UTF-8; a null BSTR is the empty text.
HALVX_EXPORT std::string Utf8FromBstr(BSTR text);
inline std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

// Owns one BSTR and frees it at the end of its scope.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : s_(BstrFromUtf8(utf8)) {}
  explicit Bstr(const OLECHAR* text) : s_(SysAllocString(text)) {}
  Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Bstr() { SysFreeString(s_); }

  BSTR Get() const { return s_; }
  BSTR* Receive() {
    Reset();
    return &s_;
  }
  [[nodiscard]] BSTR Detach() { return std::exchange(s_, nullptr); }
  void Attach(BSTR s) {
    Reset();
    s_ = s;
  }
  void Reset() { SysFreeString(std::exchange(s_, nullptr)); }
  UINT Length() const { return SysStringLen(s_); }
  std::string Utf8() const { return Utf8FromBstr(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace halvx::com
