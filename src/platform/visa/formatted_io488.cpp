// The formatted I/O object: buffered text, number and list I/O over an attached IMessage.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"
#include "halvx/com/object.h"
#include "platform/visa/visa_com.h"

namespace halvx::visa {
namespace {

// Buffers formatted text for writing to an attached message session and parses numbers, strings
// and lists from what it reads. Write calls append to writeBuffer_, which reaches the session only
// through FlushWrite, called directly or by a write that asks to flush and end. Reads fill
// readBuffer_ in chunks of 4096 bytes and consume it from readPos_, with messageDone_ marking that
// the buffer holds the current message through its end. Each public operation holds the session's
// exchange lock when the session has one, so a number read and then the rest of its message, or a
// flush, are not split by other exchanges. Attaching a session drops both buffers.
constexpr LONG kChunk = 4096;
// Reading the rest of a message stops after this many chunks, so a device that never ends a
// message cannot grow the buffer without bound (64 MiB).
constexpr int kMaxChunks = 16384;

// VT_EMPTY means no conversion: written as given and read back as VT_R8.
bool IsNumberType(LONG type) {
  return type == VT_EMPTY || type == VT_UI1 || type == VT_I2 || type == VT_I4 || type == VT_R4 || type == VT_R8;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips only space, tab, carriage return and line feed from both ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A SCPI-style number ("+1.25E+01", "-3", "12.500") as a double; locale-independent.
bool ParseReal(std::string_view text, double* out) {
  // std::from_chars rejects a leading '+', so one is removed here; "+" alone or empty text fails.
  // "+1.25E+01" parses to 12.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  // The whole token must parse: "12V" fails because parsing stops at 'V'.
  return ec == std::errc() && p == text.data() + text.size();
}

// Holds the attached session's exchange lock for one operation, so that its reads (a number, then
// the rest of the message) or its writes are not interleaved with the driver's exchanges.
class ExchangeHold {
 public:
  explicit ExchangeHold(IMessageExchange* exchange) : exchange_(exchange) {
    if (exchange_) (void)exchange_->LockExchange();  // S_OK always: it waits until the lock is taken
  }
  ~ExchangeHold() {
    if (exchange_) (void)exchange_->UnlockExchange();  // S_OK always
  }
  ExchangeHold(const ExchangeHold&) = delete;
  ExchangeHold& operator=(const ExchangeHold&) = delete;

 private:
  // Null when the session has no exchange lock; the hold then does nothing.
  IMessageExchange* exchange_;
};

// One formatted I/O object per attached session; its buffers belong to it, not to the session, and
// calls on one object need outside serialization, as nothing here guards the buffers.
class FormattedIO488 : public com::ObjectRoot, public IFormattedIO488, public ISupportErrorInfo {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY(FormattedIO488, IFormattedIO488),
        HX_INTERFACE_ENTRY(FormattedIO488, ISupportErrorInfo),
    };
    return map;
  }

  // Unsent writes and unread input of the previous session are dropped; attaching null leaves
  // every later call failing in RequireIo.
  [[nodiscard]] HRESULT putref_IO(IMessage* io) override {
    io_ = io;
    exchange_.Reset();
    if (io_ && FAILED(io_.As(&exchange_))) exchange_.Reset();  // another session kind: no lock
    writeBuffer_.clear();
    DropInput();
    return S_OK;
  }
  [[nodiscard]] HRESULT get_IO(IMessage** io) override {
    if (!io) return Fail(E_POINTER, Iid(), "null pointer for 'io'");
    return io_.CopyTo(io);
  }

  [[nodiscard]] HRESULT WriteString(BSTR data, VARIANT_BOOL flushAndEnd) override {
    ExchangeHold hold(exchange_.Get());
    HX_RETURN_IF_FAILED(RequireIo());
    // Converted from UTF-16 to UTF-8 and buffered; nothing is sent before a flush.
    writeBuffer_ += com::Utf16ToUtf8(com::BstrView(data));
    return flushAndEnd != VARIANT_FALSE ? FlushWrite(VARIANT_TRUE) : S_OK;
  }

  [[nodiscard]] HRESULT WriteNumber(VARIANT data, LONG type, VARIANT_BOOL flushAndEnd) override {
    ExchangeHold hold(exchange_.Get());
    HX_RETURN_IF_FAILED(RequireIo());
    if (!IsNumberType(type)) return Fail(VI_ERROR_INV_PARAMETER, Iid(), "number type " + std::to_string(type));
    HX_RETURN_IF_FAILED(AppendNumber(data, type));
    return flushAndEnd != VARIANT_FALSE ? FlushWrite(VARIANT_TRUE) : S_OK;
  }

  [[nodiscard]] HRESULT WriteList(VARIANT* data, LONG type, BSTR separator, VARIANT_BOOL flushAndEnd) override {
    ExchangeHold hold(exchange_.Get());
    HX_RETURN_IF_FAILED(RequireIo());
    // Only arrays held by value with one dimension are accepted.
    if (!data || !(data->vt & VT_ARRAY) || (data->vt & VT_BYREF) || SafeArrayGetDim(data->parray) != 1)
      return Fail(VI_ERROR_INV_PARAMETER, Iid(), "the list must be a one-dimensional array");
    if (!IsNumberType(type) && type != VT_BSTR)
      return Fail(VI_ERROR_INV_PARAMETER, Iid(), "list type " + std::to_string(type));
    // A null separator means a comma; a non-null one is used as given, so an empty one joins the
    // items with nothing between.
    const std::string sep = separator ? com::Utf8FromBstr(separator) : std::string(",");
    SAFEARRAY* psa = data->parray;
    const VARTYPE elementType = static_cast<VARTYPE>(data->vt & VT_TYPEMASK);
    LONG lower = 0;
    SafeArrayGetLBound(psa, 1, &lower);
    const ULONG count = SafeArrayGetElementCount(psa);
    // mark lets a failed list leave the buffer exactly as it was.
    const std::size_t mark = writeBuffer_.size();
    for (ULONG i = 0; i < count; ++i) {
      const LONG index = lower + static_cast<LONG>(i);
      com::Variant element;
      HRESULT hr;
      // VARIANT elements are copied whole; others are copied into the union storage, which llVal
      // spans, and tagged with the array's element type.
      if (elementType == VT_VARIANT) {
        hr = SafeArrayGetElement(psa, &index, static_cast<VARIANT*>(&element));
      } else {
        hr = SafeArrayGetElement(psa, &index, &element.llVal);
        if (SUCCEEDED(hr)) element.vt = elementType;
      }
      if (SUCCEEDED(hr)) {
        // The separator goes before each element but the first: 1, 2, 3 with "," gives "1,2,3".
        if (i > 0) writeBuffer_ += sep;
        hr = type == VT_BSTR ? AppendText(element) : AppendNumber(element, type);
      }
      if (FAILED(hr)) {
        writeBuffer_.resize(mark);  // nothing of a failed list is sent
        // A DISP_E_TYPEMISMATCH is reported as an invalid list element; any other failure is
        // returned as it is.
        return FAILED(hr) && hr != DISP_E_TYPEMISMATCH ? hr : Fail(VI_ERROR_INV_PARAMETER, Iid(), "list element");
      }
    }
    return flushAndEnd != VARIANT_FALSE ? FlushWrite(VARIANT_TRUE) : S_OK;
  }

  // Returns the rest of the current message from readPos_, reading chunks until its end, then
  // marks it consumed; after a ReadNumber without flush this is the text after the number.
  [[nodiscard]] HRESULT ReadString(BSTR* data) override {
    if (!data) return Fail(E_POINTER, Iid(), "null pointer for 'data'");
    *data = nullptr;
    HX_RETURN_IF_FAILED(RequireIo());
    ExchangeHold hold(exchange_.Get());
    StartMessageIfConsumed();
    HX_RETURN_IF_FAILED(FillToEnd());
    *data = com::BstrFromUtf8(std::string_view(readBuffer_).substr(readPos_));
    readPos_ = readBuffer_.size();
    return *data ? S_OK : E_OUTOFMEMORY;
  }

  [[nodiscard]] HRESULT ReadNumber(LONG type, VARIANT_BOOL flushToEnd, VARIANT* data) override {
    if (!data) return Fail(E_POINTER, Iid(), "null pointer for 'data'");
    VariantInit(data);
    HX_RETURN_IF_FAILED(RequireIo());
    if (!IsNumberType(type)) return Fail(VI_ERROR_INV_PARAMETER, Iid(), "number type " + std::to_string(type));
    ExchangeHold hold(exchange_.Get());
    StartMessageIfConsumed();
    std::string_view token;
    // The token ends at a comma, semicolon or blank: "+1.25E+01,3" gives "+1.25E+01" and leaves
    // readPos_ at "3".
    HX_RETURN_IF_FAILED(NextToken(",;", &token));
    com::Variant value;
    HX_RETURN_IF_FAILED(ToNumber(token, type, &value));
    // Reads the message to its end and drops what is left of it.
    if (flushToEnd != VARIANT_FALSE) HX_RETURN_IF_FAILED(FlushRead());
    // Ownership moves to data by a byte copy, and value is emptied so that its destruction frees
    // nothing data now owns.
    std::memcpy(static_cast<VARIANT*>(data), static_cast<VARIANT*>(&value), sizeof(VARIANT));
    VariantInit(&value);
    return S_OK;
  }

  [[nodiscard]] HRESULT ReadList(LONG type, BSTR separators, VARIANT* data) override {
    if (!data) return Fail(E_POINTER, Iid(), "null pointer for 'data'");
    VariantInit(data);
    HX_RETURN_IF_FAILED(RequireIo());
    if (!IsNumberType(type) && type != VT_BSTR)
      return Fail(VI_ERROR_INV_PARAMETER, Iid(), "list type " + std::to_string(type));
    // Unlike WriteList, null or empty separators mean a comma; each character of the string is a
    // separator of its own.
    const std::string seps = separators && SysStringLen(separators) ? com::Utf8FromBstr(separators) : std::string(",");
    ExchangeHold hold(exchange_.Get());
    StartMessageIfConsumed();
    HX_RETURN_IF_FAILED(FillToEnd());
    // "1, 2 ,3\n" gives "1", "2" and "3". An empty rest gives no items and an empty array; a
    // trailing or doubled separator gives an empty item, which fails as a number and stays an
    // empty string for VT_BSTR.
    const std::string_view rest = Trim(std::string_view(readBuffer_).substr(readPos_));
    std::vector<std::string_view> items;
    for (std::size_t start = 0; !rest.empty() && start <= rest.size();) {
      const std::size_t cut = rest.find_first_of(seps, start);
      items.push_back(Trim(rest.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start)));
      if (cut == std::string_view::npos) break;
      start = cut + 1;
    }
    const VARTYPE elementType = static_cast<VARTYPE>(type == VT_EMPTY ? VT_R8 : type);
    com::SafeArray array(elementType, static_cast<ULONG>(items.size()));
    if (!array) return Fail(VI_ERROR_ALLOC, Iid(), "list array");
    for (std::size_t i = 0; i < items.size(); ++i) {
      const LONG index = static_cast<LONG>(i);
      if (type == VT_BSTR) {
        com::Bstr text(items[i]);
        HX_RETURN_IF_FAILED(SafeArrayPutElement(array.Get(), &index, text.Get()));
      } else {
        com::Variant value;
        // One unparsable item fails the whole call, leaving readPos_ where it was so the text can
        // be read again.
        HX_RETURN_IF_FAILED(ToNumber(items[i], type, &value));
        // The converted value sits in the union storage, from which SafeArrayPutElement copies an
        // element of the array's type.
        HX_RETURN_IF_FAILED(SafeArrayPutElement(array.Get(), &index, &value.llVal));
      }
    }
    readPos_ = readBuffer_.size();
    data->vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    data->parray = array.Detach();
    return S_OK;
  }

  [[nodiscard]] HRESULT FlushWrite(VARIANT_BOOL sendEnd) override {
    ExchangeHold hold(exchange_.Get());
    HX_RETURN_IF_FAILED(RequireIo());
    VARIANT_BOOL current = VARIANT_TRUE;
    HX_RETURN_IF_FAILED(io_->get_SendEndEnabled(&current));
    const bool wantEnd = sendEnd != VARIANT_FALSE;
    // The session's send-END setting is switched only when it differs from what this flush needs.
    if ((current != VARIANT_FALSE) != wantEnd)
      HX_RETURN_IF_FAILED(io_->put_SendEndEnabled(wantEnd ? VARIANT_TRUE : VARIANT_FALSE));
    // An empty buffer is still written as an empty array, which lets a flush send only END.
    com::SafeArray bytes(VT_UI1, static_cast<ULONG>(writeBuffer_.size()));
    HRESULT hr = bytes ? S_OK : Fail(VI_ERROR_ALLOC, Iid(), "write array");
    if (SUCCEEDED(hr)) {
      if (!writeBuffer_.empty()) std::memcpy(bytes.Get()->pvData, writeBuffer_.data(), writeBuffer_.size());
      LONG written = 0;
      hr = io_->Write(bytes.Get(), &written);
    }
    // The send-END setting is the session's: put it back also when the write failed. Putting back
    // a value the session had cannot fail; the write's result is the one to return.
    if ((current != VARIANT_FALSE) != wantEnd) (void)io_->put_SendEndEnabled(current);
    // Cleared even when the write failed: text that failed is not sent again.
    writeBuffer_.clear();
    return hr;
  }

  [[nodiscard]] HRESULT FlushRead() override {
    ExchangeHold hold(exchange_.Get());
    HX_RETURN_IF_FAILED(RequireIo());
    HRESULT hr = S_OK;
    // Reads the rest of an unfinished message so that it is dropped instead of starting the next
    // read; a fully consumed, ended message needs no read.
    if (readPos_ < readBuffer_.size() || !messageDone_) hr = FillToEnd();
    DropInput();
    return hr;
  }

  [[nodiscard]] HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == Iid() ? S_OK : S_FALSE; }

 private:
  static REFIID Iid() { return IidOf<IFormattedIO488>(); }

  [[nodiscard]] HRESULT RequireIo() const {
    return io_ ? S_OK : Fail(VI_ERROR_INV_OBJECT, Iid(), "no message session is attached");
  }

  void DropInput() {
    readBuffer_.clear();
    readPos_ = 0;
    // An empty buffer with messageDone_ set makes the next read start a new message.
    messageDone_ = true;
  }

  // After a message has been read to its end, the next read begins a new one.
  void StartMessageIfConsumed() {
    // A partly consumed message stays, and the next read continues from readPos_.
    if (messageDone_ && readPos_ >= readBuffer_.size()) {
      readBuffer_.clear();
      readPos_ = 0;
      messageDone_ = false;
    }
  }

  [[nodiscard]] HRESULT FillChunk() {
    com::SafeArray chunk;
    const HRESULT hr = io_->Read(kChunk, chunk.Receive());
    if (FAILED(hr)) return hr;
    const ULONG n = chunk.Count();
    if (n > 0) readBuffer_.append(static_cast<const char*>(chunk.Get()->pvData), n);
    // VISACOM_S_MAX_CNT means the read stopped at the count, so more of the message follows; any
    // other success ends it.
    messageDone_ = hr != VISACOM_S_MAX_CNT;
    return S_OK;
  }

  [[nodiscard]] HRESULT FillToEnd() {
    // At most 16384 chunks of 4096 bytes, 64 MiB, are read before giving up.
    for (int i = 0; !messageDone_; ++i) {
      if (i == kMaxChunks) return Fail(VI_ERROR_ALLOC, Iid(), "the message does not end");
      HX_RETURN_IF_FAILED(FillChunk());
    }
    return S_OK;
  }

  // The next item of the message up to a separator or blank; the separator is consumed.
  [[nodiscard]] HRESULT NextToken(std::string_view separators, std::string_view* token) {
    // Each pass scans again from readPos_; a token counts as complete only when a character after
    // it is buffered or the message has ended, otherwise one more chunk is read.
    for (int i = 0;; ++i) {
      std::size_t p = readPos_;
      while (p < readBuffer_.size() && IsBlank(readBuffer_[p])) ++p;
      std::size_t e = p;
      while (e < readBuffer_.size() && !IsBlank(readBuffer_[e]) &&
             separators.find(readBuffer_[e]) == std::string_view::npos)
        ++e;
      if (e < readBuffer_.size() || messageDone_) {
        *token = std::string_view(readBuffer_).substr(p, e - p);
        // The separator or blank after the token is consumed; at the end of the buffer there is
        // nothing to skip.
        readPos_ = e < readBuffer_.size() ? e + 1 : e;
        // An empty token, as in the reply ",5", is a protocol violation; readPos_ has already
        // moved past it.
        if (token->empty()) return Fail(VI_ERROR_INP_PROT_VIOL, Iid(), "no number in the reply");
        return S_OK;
      }
      if (i == kMaxChunks) return Fail(VI_ERROR_ALLOC, Iid(), "the number does not end");
      HX_RETURN_IF_FAILED(FillChunk());
    }
  }

  // Parses as a double, then converts with VariantChangeType; a value out of range for the type,
  // such as "300" for VT_UI1, fails.
  [[nodiscard]] HRESULT ToNumber(std::string_view text, LONG type, com::Variant* out) {
    double value = 0;
    if (!ParseReal(text, &value))
      return Fail(VI_ERROR_INP_PROT_VIOL, Iid(), "'" + std::string(text) + "' is not a number");
    VARIANT real;
    real.vt = VT_R8;
    real.dblVal = value;
    const VARTYPE target = static_cast<VARTYPE>(type == VT_EMPTY ? VT_R8 : type);
    const HRESULT hr = VariantChangeType(out, &real, 0, target);
    if (FAILED(hr))
      return Fail(VI_ERROR_INP_PROT_VIOL, Iid(), "'" + std::string(text) + "' does not fit the requested type");
    return S_OK;
  }

  [[nodiscard]] HRESULT AppendNumber(const VARIANT& data, LONG type) {
    com::Variant value;
    // VT_EMPTY copies the value as given, following a by-reference variant to what it points at;
    // any other type converts to that type first.
    HRESULT hr = type == VT_EMPTY ? VariantCopyInd(&value, &data)
                                  : VariantChangeType(&value, &data, 0, static_cast<VARTYPE>(type));
    if (FAILED(hr)) return Fail(VI_ERROR_INV_PARAMETER, Iid(), "the value is not a number of the requested type");
    return AppendText(value);
  }

  [[nodiscard]] HRESULT AppendText(const VARIANT& value) {
    com::Variant text;
    // The text form is whatever VariantChangeType produces for VT_BSTR.
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
      return Fail(VI_ERROR_INV_PARAMETER, Iid(), "the value cannot be written as text");
    writeBuffer_ += com::Utf8FromBstr(text.bstrVal);
    return S_OK;
  }

  ComPtr<IMessage> io_;
  ComPtr<IMessageExchange> exchange_;  // the session's exchange lock, when it has one
  std::string writeBuffer_;
  std::string readBuffer_;
  // Index of the first unread byte in readBuffer_.
  std::size_t readPos_ = 0;
  bool messageDone_ = true;  // readBuffer_ holds the current message through its end
};

}  // namespace

// outer is passed on for aggregation; the object is created and queried for riid in one call.
[[nodiscard]] HRESULT CreateFormattedIO488Object(IUnknown* outer, REFIID riid, void** ppv) {
  return com::ComObject<FormattedIO488>::CreateObject(outer, riid, ppv);
}

// The object without aggregation, returned as IFormattedIO488.
HRESULT CreateFormattedIO488(IFormattedIO488** formattedIo) {
  return CreateFormattedIO488Object(nullptr, IidOf<IFormattedIO488>(), reinterpret_cast<void**>(formattedIo));
}

}  // namespace halvx::visa
