// A scripted I/O session: records every message written and plays the reply scripted for it.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "io/session/io_session.h"

namespace halvx::testing {

class FakeIoSession final : public io::IIoSession {
 public:
  // What the fake knows and records; shared so that a test keeps it after the driver owns the session.
  struct Script {
    // Replies per command text; each write of that command makes the next reply pending (the
    // last one repeats). Commands without a script have no reply.
    std::map<std::string, std::deque<std::string>> replies;
    std::vector<std::string> writes;  // every message written, in order
    std::vector<LONG> timeoutsOfWrites;
    LONG timeout = 2000;
    bool closed = false;
    HRESULT failWritesWith = S_OK;
    io::IInstrErrorPoller* poller = nullptr;

    void Reply(const std::string& command, std::string reply) { replies[command].push_back(std::move(reply)); }
  };

  explicit FakeIoSession(std::shared_ptr<Script> script) : s_(std::move(script)) {}

  HRESULT InitializeFormattedIo(io::IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                enums::IEnumFormatter*) override {
    if (!poller || !reporter) return E_POINTER;
    s_->poller = poller;
    return S_OK;
  }
  HRESULT Close() override {
    s_->closed = true;
    s_->poller = nullptr;
    return S_OK;
  }
  HRESULT SetTimeout(LONG ms) override {
    s_->timeout = ms;
    return S_OK;
  }
  HRESULT GetTimeout(LONG* ms) override {
    if (!ms) return E_POINTER;
    *ms = s_->timeout;
    return S_OK;
  }
  HRESULT FlushWrite(bool sendEnd, LONG) override {
    if (sendEnd && !partial_.empty()) Commit(std::exchange(partial_, {}));
    return S_OK;
  }
  HRESULT FlushRead(LONG) override {
    pending_.reset();
    return S_OK;
  }
  HRESULT PollInstrumentStatus() override { return s_->poller ? s_->poller->PollInstrumentErrors() : S_OK; }
  HRESULT VPrintfNoFlush(std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  HRESULT VScanf(std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  HRESULT WriteText(std::string_view text, bool sendEnd, LONG timeout) override {
    if (FAILED(s_->failWritesWith)) return s_->failWritesWith;
    partial_ += text;
    s_->timeoutsOfWrites.push_back(timeout == io::kCurrentTimeout ? s_->timeout : timeout);
    if (sendEnd) Commit(std::exchange(partial_, {}));
    return S_OK;
  }
  HRESULT ReadBytes(SAFEARRAY** data) override {
    if (!data) return E_POINTER;
    std::string reply;
    HX_RETURN_IF_FAILED(ReadToEnd(&reply, io::kCurrentTimeout));
    *data = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(reply.size()));
    if (!*data) return E_OUTOFMEMORY;
    if (!reply.empty()) std::memcpy((*data)->pvData, reply.data(), reply.size());
    return S_OK;
  }
  HRESULT ReadString(BSTR* data) override {
    if (!data) return E_POINTER;
    std::string reply;
    HX_RETURN_IF_FAILED(ReadToEnd(&reply, io::kCurrentTimeout));
    *data = com::BstrFromUtf8(reply);
    return S_OK;
  }
  HRESULT WriteBytes(SAFEARRAY* data, LONGLONG* written) override {
    if (!data || !written) return E_POINTER;
    const std::string bytes(static_cast<const char*>(data->pvData), data->rgsabound[0].cElements);
    HX_RETURN_IF_FAILED(WriteText(bytes, true, io::kCurrentTimeout));
    *written = static_cast<LONGLONG>(bytes.size());
    return S_OK;
  }
  HRESULT WriteString(BSTR data) override { return WriteText(com::Utf8FromBstr(data), true, io::kCurrentTimeout); }
  HRESULT GetIFormattedIO488Pointer(IFormattedIO488** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return S_OK;
  }
  HRESULT ReadToEnd(std::string* result, LONG) override {
    if (!result) return E_POINTER;
    if (!pending_) return E_FAIL;  // nothing to read: a real session would time out
    *result = std::move(*pending_);
    pending_.reset();
    return S_OK;
  }

 private:
  void Commit(std::string message) {
    s_->writes.push_back(message);
    auto it = s_->replies.find(message);
    if (it == s_->replies.end() || it->second.empty()) return;
    pending_ = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
  }

  std::shared_ptr<Script> s_;
  std::string partial_;
  std::optional<std::string> pending_;
};

}  // namespace halvx::testing
