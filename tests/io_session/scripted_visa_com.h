// A scripted VISA-COM session for the I/O session's tests: plays read replies with chosen
// statuses, records writes and every call (with the timeout in force), offers no register or
// asynchronous interface.
#pragma once

#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "halvx/com/object.h"
#include "platform/visa/visa_com.h"

namespace halvx::io::testing {

// Implements only IMessage (reaching IVisaSession through it) and IEventManager. The interface map
// lists no other interface, so register and asynchronous queries find nothing. Tests queue replies
// with Play, run the session, then inspect writes, calls and timeoutAtRead.
class ScriptedVisa : public com::ObjectRoot, public IMessage, public IEventManager {
 public:
  // One scripted answer to a Read: the bytes and the status returned with them. A failing status
  // is returned with no bytes at all.
  struct Reply {
    std::string bytes;
    HRESULT status = S_OK;
  };

  // IUnknown and IVisaSession are listed via IMessage, so a query for either lands on the IMessage
  // base rather than the IEventManager one.
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY_VIA(ScriptedVisa, IUnknown, IMessage),
        HX_INTERFACE_ENTRY_VIA(ScriptedVisa, IVisaSession, IMessage),
        HX_INTERFACE_ENTRY(ScriptedVisa, IMessage),
        HX_INTERFACE_ENTRY(ScriptedVisa, IEventManager),
    };
    // The array is static, so the returned span stays valid after the call returns.
    return map;
  }

  // What the tests script and look at.
  std::deque<Reply> replies;        // one per Read; none left: VI_ERROR_TMO
  std::vector<std::string> writes;  // one per Write/WriteString
  std::vector<std::string> calls;   // every operation by name
  std::vector<LONG> timeoutAtRead;  // the timeout in force at each Read
  // Starts at 2000, the value the session tests read back as the session time-out; only
  // put_Timeout changes it, and GetAttribute reports it.
  LONG timeout = 2000;
  // When set to a failure, Write returns it before recording anything; WriteString ignores it.
  HRESULT failWritesWith = S_OK;
  bool closed = false;

  // Appends at the back while Read takes from the front, so replies are consumed in the order they
  // were played.
  void Play(std::string bytes, HRESULT status = S_OK) { replies.push_back({std::move(bytes), status}); }

  // IVisaSession
  HRESULT get_ResourceName(BSTR* name) override {
    calls.push_back("get_ResourceName");
    *name = com::BstrFromUtf8("TCPIP0::scripted::INSTR");
    return S_OK;
  }
  HRESULT get_HardwareInterfaceType(SHORT* type) override {
    calls.push_back("get_HardwareInterfaceType");
    *type = VI_INTF_TCPIP;
    return S_OK;
  }
  HRESULT get_HardwareInterfaceNumber(SHORT* number) override {
    calls.push_back("get_HardwareInterfaceNumber");
    *number = 0;
    return S_OK;
  }
  // Unlike the other getters this one is not logged, so it never shows up in calls.
  HRESULT get_LockState(LONG* mode) override {
    *mode = VI_NO_LOCK;
    return S_OK;
  }
  HRESULT get_Timeout(LONG* ms) override {
    calls.push_back("get_Timeout");
    *ms = timeout;
    return S_OK;
  }
  HRESULT put_Timeout(LONG ms) override {
    calls.push_back("put_Timeout");
    // Values from -1 upward are stored; anything lower leaves timeout unchanged.
    if (ms < -1) return VI_ERROR_INV_PARAMETER;
    timeout = ms;
    return S_OK;
  }
  HRESULT LockRsrc(LONG, LONG, BSTR, BSTR* key) override {
    calls.push_back("LockRsrc");
    if (key) *key = nullptr;
    return S_OK;
  }
  HRESULT UnlockRsrc() override {
    calls.push_back("UnlockRsrc");
    return S_OK;
  }
  HRESULT GetAttribute(LONG attribute, VARIANT* value) override {
    calls.push_back("GetAttribute");
    VariantInit(value);
    // The time-out comes back as VT_UI4, which the session can convert to a ULONG.
    if (attribute == VI_ATTR_TMO_VALUE) {
      value->vt = VT_UI4;
      value->ulVal = static_cast<ULONG>(timeout);
      return S_OK;
    }
    // A non-numeric string, so the session's conversion to a UINT32 fails for this attribute. Any
    // other attribute gets VI_ERROR_NSUP_ATTR with the value left empty by VariantInit.
    if (attribute == VI_ATTR_RSRC_NAME) {
      value->vt = VT_BSTR;
      value->bstrVal = com::BstrFromUtf8("not a number");
      return S_OK;
    }
    return VI_ERROR_NSUP_ATTR;
  }
  HRESULT SetAttribute(LONG, VARIANT) override {
    calls.push_back("SetAttribute");
    return VI_ERROR_NSUP_ATTR;
  }
  HRESULT Close() override {
    calls.push_back("Close");
    closed = true;
    return S_OK;
  }

  // IMessage
  HRESULT Read(LONG count, SAFEARRAY** buffer) override {
    // Logged before the queue is checked, so reads that time out also record the time-out in
    // force.
    calls.push_back("Read");
    timeoutAtRead.push_back(timeout);
    *buffer = nullptr;
    // An empty queue behaves like an instrument that never answers: VI_ERROR_TMO and a null
    // buffer.
    if (replies.empty()) return VI_ERROR_TMO;
    Reply r = std::move(replies.front());
    replies.pop_front();
    // A failed reply is consumed whole; the next Read moves on to the following reply.
    if (FAILED(r.status)) return r.status;
    // A reply longer than the count is delivered in pieces: count reached, message continues.
    if (static_cast<LONG>(r.bytes.size()) > count) {
      // Example: with count 4 and reply "abcdef\n", this call returns "abcd" with
      // VISACOM_S_MAX_CNT. The remaining "ef\n" goes back to the front with the original status
      // for the next Read.
      replies.push_front({r.bytes.substr(static_cast<std::size_t>(count)), r.status});
      r.bytes.resize(static_cast<std::size_t>(count));
      r.status = VISACOM_S_MAX_CNT;
    }
    *buffer = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(r.bytes.size()));
    // An empty reply yields a zero-length array; the copy is skipped.
    if (!r.bytes.empty()) std::memcpy((*buffer)->pvData, r.bytes.data(), r.bytes.size());
    return r.status;
  }
  HRESULT ReadString(LONG count, BSTR* text) override {
    SAFEARRAY* bytes = nullptr;
    // Delegates to Read, so it logs "Read", shares the queue and the splitting, and passes
    // VISACOM_S_MAX_CNT through.
    const HRESULT hr = Read(count, &bytes);
    *text = nullptr;
    if (FAILED(hr)) return hr;
    *text = com::BstrFromUtf8(std::string(static_cast<const char*>(bytes->pvData), SafeArrayGetElementCount(bytes)));
    SafeArrayDestroy(bytes);
    return hr;
  }
  HRESULT Write(SAFEARRAY* buffer, LONG* count) override {
    calls.push_back("Write");
    if (FAILED(failWritesWith)) return failWritesWith;
    const ULONG n = SafeArrayGetElementCount(buffer);
    // Records the raw bytes, embedded zeros included, with the length taken from the array's
    // element count.
    writes.emplace_back(static_cast<const char*>(buffer->pvData), n);
    *count = static_cast<LONG>(n);
    return S_OK;
  }
  HRESULT WriteString(BSTR text, LONG* count) override {
    calls.push_back("WriteString");
    // The recorded text and the returned count are in UTF-8 bytes, not BSTR characters.
    writes.push_back(com::Utf8FromBstr(text));
    *count = static_cast<LONG>(writes.back().size());
    return S_OK;
  }
  HRESULT Clear() override {
    calls.push_back("Clear");
    return S_OK;
  }
  HRESULT ReadSTB(SHORT* stb) override {
    calls.push_back("ReadSTB");
    *stb = 0x10;
    return S_OK;
  }
  HRESULT get_TerminationCharacter(BYTE* c) override {
    *c = termChar_;
    return S_OK;
  }
  HRESULT put_TerminationCharacter(BYTE c) override {
    termChar_ = c;
    return S_OK;
  }
  HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* on) override {
    *on = termCharEnabled_;
    return S_OK;
  }
  HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL on) override {
    termCharEnabled_ = on;
    return S_OK;
  }
  HRESULT get_SendEndEnabled(VARIANT_BOOL* on) override {
    *on = sendEnd_;
    return S_OK;
  }
  HRESULT put_SendEndEnabled(VARIANT_BOOL on) override {
    sendEnd_ = on;
    return S_OK;
  }

  // IEventManager
  HRESULT EnableEvent(LONG, LONG, LONG) override {
    calls.push_back("EnableEvent");
    // Every event enable fails this way, so a test can see whether a call reached VISA-COM and
    // whether its status came back unchanged.
    return VI_ERROR_INV_EVENT;
  }
  HRESULT DisableEvent(LONG, LONG) override { return S_OK; }
  HRESULT DiscardEvents(LONG, LONG) override { return S_OK; }
  HRESULT WaitOnEvent(LONG, LONG, LONG, IUnknown** event) override {
    *event = nullptr;
    // Never delivers an event and does not log the call.
    return VI_ERROR_TMO;
  }
  HRESULT InstallHandler(LONG, IEventHandler*, LONG, LONG) override { return S_OK; }
  HRESULT UninstallHandler(LONG, LONG, LONG) override { return S_OK; }

 private:
  // Defaults: newline termination character, termination character disabled, END sent with writes;
  // only the put accessors change them, and none are logged.
  BYTE termChar_ = '\n';
  VARIANT_BOOL termCharEnabled_ = VARIANT_FALSE;
  VARIANT_BOOL sendEnd_ = VARIANT_TRUE;
};

}  // namespace halvx::io::testing
