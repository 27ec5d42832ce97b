// A scripted I/O session: records every message written and plays the reply scripted for it.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/format/formatted_io.h"
#include "io/session/io_session.h"
#include "io_format/string_source.h"

namespace halvx::testing {

// Text written without END collects in partial_. A write with END, or a FlushWrite with END,
// commits it as one message: it is recorded in the shared Script and, if a reply is scripted for
// that exact text, the reply becomes pending_. Reads and scans consume pending_ whole; with
// nothing pending they fail with E_FAIL. The Script sits behind a shared_ptr, so the test still
// reads what was recorded after the driver has taken ownership of the session.
class FakeIoSession final : public io::IIoSession {
 public:
  // What the fake knows and records; shared so that a test keeps it after the driver owns the session.
  struct Script {
    // Replies per command text; each write of that command makes the next reply pending (the
    // last one repeats). Commands without a script have no reply.
    std::map<std::string, std::deque<std::string>> replies;
    std::vector<std::string> writes;  // every message written, in order
    // One entry per WriteText call, not per message. kCurrentTimeout is recorded as the Script
    // timeout at that moment, e.g. two writes without END and one with END give three entries but
    // a single message.
    std::vector<LONG> timeoutsOfWrites;
    // Default until SetTimeout overwrites it; GetTimeout reports it and WriteText uses it for
    // kCurrentTimeout.
    LONG timeout = 2000;
    // Set by Close and never reset; the session stays usable afterwards.
    bool closed = false;
    // Any failing HRESULT here makes WriteText, and so WriteBytes and WriteString, fail before
    // anything is buffered or recorded.
    HRESULT failWritesWith = S_OK;
    // Stored by InitializeFormattedIo and cleared by Close. While null, PollInstrumentStatus
    // returns S_OK without polling.
    io::IInstrErrorPoller* poller = nullptr;
    // The exchange lock: how deep it is held now, how deep it was at each message written, and
    // whether it was still released after Close (the session outlives a Close inside a call).
    int exchangeDepth = 0;
    // Runs parallel to writes: one depth for each committed message.
    std::vector<int> exchangeDepthOfWrites;
    // Set when UnlockExchange runs after Close, i.e. the lock was still released even though the
    // session was closed inside a call.
    bool unlockedAfterClose = false;
    // Called with each message as it is written (a test's window into the middle of a call).
    std::function<void(const std::string&)> onWrite;

    // Replies for a command are queued in order, and the last one repeats. For example,
    // Reply("A?", "1") then Reply("A?", "2") makes writes of "A?" answer 1, 2, 2, 2 and so on.
    void Reply(const std::string& command, std::string reply) { replies[command].push_back(std::move(reply)); }
  };

  // The script must not be null; every member dereferences s_ without checking.
  explicit FakeIoSession(std::shared_ptr<Script> script) : s_(std::move(script)) {}

  // A null poller or reporter returns E_POINTER and leaves the earlier poller and resolver
  // unchanged. The reporter is not kept.
  HRESULT InitializeFormattedIo(io::IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                enums::IEnumFormatter* resolver) override {
    if (!poller || !reporter) return E_POINTER;
    s_->poller = poller;
    resolver_ = resolver;
    return S_OK;
  }
  // Neither buffered text nor a pending reply is dropped here.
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
  // Only commits when END is asked and text is buffered, so an empty FlushWrite never commits an
  // empty message. The timeout is ignored.
  HRESULT FlushWrite(bool sendEnd, LONG) override {
    if (sendEnd && !partial_.empty()) Commit(std::exchange(partial_, {}));
    return S_OK;
  }
  // Drops any pending reply, so the next read fails as if nothing had arrived.
  HRESULT FlushRead(LONG) override {
    pending_.reset();
    return S_OK;
  }
  // The depth is not bounded; an unlock without a matching lock drives it below zero.
  void LockExchange() override { ++s_->exchangeDepth; }
  void UnlockExchange() override {
    --s_->exchangeDepth;
    if (s_->closed) s_->unlockedAfterClose = true;
  }
  // Polls only through a poller set by InitializeFormattedIo; after Close this always succeeds.
  HRESULT PollInstrumentStatus() override { return s_->poller ? s_->poller->PollInstrumentErrors() : S_OK; }
  HRESULT VPrintfNoFlush(std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  // Parses the pending reply with the real format engine, as the instrument buffer would deliver
  // it (read termination stripped), then polls like the real session.
  HRESULT VScanf(std::string_view format, io::ArgList& args, LONG) override { return ScanPending(format, args, false); }
  // The driver's own queries: the reply must be described whole by its format.
  HRESULT VScanfWhole(std::string_view format, io::ArgList& args, LONG) override {
    return ScanPending(format, args, true);
  }
  // Text is appended before END is looked at, so the whole buffered text becomes one message. For
  // example, WriteText("VOLT ", false) then WriteText("5", true) commits "VOLT 5". Unlike
  // FlushWrite, an empty write with END commits an empty message.
  HRESULT WriteText(std::string_view text, bool sendEnd, LONG timeout) override {
    if (FAILED(s_->failWritesWith)) return s_->failWritesWith;
    partial_ += text;
    s_->timeoutsOfWrites.push_back(timeout == io::kCurrentTimeout ? s_->timeout : timeout);
    if (sendEnd) Commit(std::exchange(partial_, {}));
    return S_OK;
  }
  // Returns the pending reply verbatim, trailing newline included, unlike VScanf. An empty reply
  // gives a zero-length array without copying.
  HRESULT ReadBytes(SAFEARRAY** data) override {
    if (!data) return E_POINTER;
    std::string reply;
    HX_RETURN_IF_FAILED(ReadToEnd(&reply, io::kCurrentTimeout));
    *data = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(reply.size()));
    // By this point the pending reply has already been consumed, so an allocation failure loses
    // it.
    if (!*data) return E_OUTOFMEMORY;
    if (!reply.empty()) std::memcpy((*data)->pvData, reply.data(), reply.size());
    return S_OK;
  }
  // Same consumption as ReadBytes; the bytes are converted from UTF-8 to a BSTR.
  HRESULT ReadString(BSTR* data) override {
    if (!data) return E_POINTER;
    std::string reply;
    HX_RETURN_IF_FAILED(ReadToEnd(&reply, io::kCurrentTimeout));
    *data = com::BstrFromUtf8(reply);
    return S_OK;
  }
  // The byte count is the element count of the first bound, so the array is taken as
  // one-dimensional bytes. written is set only after the write succeeded.
  HRESULT WriteBytes(SAFEARRAY* data, LONGLONG* written) override {
    if (!data || !written) return E_POINTER;
    const std::string bytes(static_cast<const char*>(data->pvData), data->rgsabound[0].cElements);
    HX_RETURN_IF_FAILED(WriteText(bytes, true, io::kCurrentTimeout));
    *written = static_cast<LONGLONG>(bytes.size());
    return S_OK;
  }
  HRESULT WriteString(BSTR data) override { return WriteText(com::Utf8FromBstr(data), true, io::kCurrentTimeout); }
  // Succeeds but yields a null pointer, so a caller gets no formatted-I/O object from the fake.
  HRESULT GetIFormattedIO488Pointer(IFormattedIO488** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return S_OK;
  }
  // Hands over the pending reply verbatim and clears it; the timeout is ignored.
  HRESULT ReadToEnd(std::string* result, LONG) override {
    if (!result) return E_POINTER;
    if (!pending_) return E_FAIL;  // nothing to read: a real session would time out
    *result = std::move(*pending_);
    pending_.reset();
    return S_OK;
  }

  // The rest of the interface: the driver's tests do not use it.
  HRESULT ReadStatusByte(SHORT*) override { return E_NOTIMPL; }
  HRESULT DeviceClear() override { return E_NOTIMPL; }
  HRESULT GetReadTermination(std::string*) override { return E_NOTIMPL; }
  HRESULT SetReadTermination(std::string_view) override { return E_NOTIMPL; }
  HRESULT GetWriteTermination(std::string*) override { return E_NOTIMPL; }
  HRESULT SetWriteTermination(std::string_view) override { return E_NOTIMPL; }
  HRESULT GetByteSwap(bool*) override { return E_NOTIMPL; }
  HRESULT SetByteSwap(bool) override { return E_NOTIMPL; }
  HRESULT SetTerminationCharacter(BYTE) override { return E_NOTIMPL; }
  HRESULT GetTerminationCharacter(BYTE*) override { return E_NOTIMPL; }
  HRESULT SetTerminationCharacterEnabled(bool) override { return E_NOTIMPL; }
  HRESULT GetTerminationCharacterEnabled(bool*) override { return E_NOTIMPL; }
  HRESULT SetBufferSize(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetReadBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT GetWriteBufferSize(LONG*) override { return E_NOTIMPL; }
  // This session-level lock is separate from LockExchange; only the exchange lock is counted in
  // the Script.
  HRESULT Lock(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT Unlock() override { return E_NOTIMPL; }
  HRESULT Printf(std::string_view, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT PrintfNoFlush(std::string_view, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT VPrintf(std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  HRESULT Scanf(std::string_view, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT ScanfNoDiscard(std::string_view, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT ScanfTimeout(std::string_view, LONG, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT ScanfTimeoutNoDiscard(std::string_view, LONG, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT VScanfNoDiscard(std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  // None of the query forms are scripted; a query only gets a reply through WriteText followed by
  // VScanf or VScanfWhole.
  HRESULT Query(std::string_view, std::string_view, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT QueryNoPoll(std::string_view, std::string_view, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT QueryTimeout(std::string_view, std::string_view, LONG, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT QueryTimeoutNoPoll(std::string_view, std::string_view, LONG, io::FormatArgs) override { return E_NOTIMPL; }
  HRESULT VQuery(std::string_view, std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  HRESULT VQueryNoPoll(std::string_view, std::string_view, io::ArgList&, LONG) override { return E_NOTIMPL; }
  HRESULT QueryResponse(std::string_view, BSTR*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryResponse(std::string_view, std::string*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumber(std::string_view, std::uint8_t*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumber(std::string_view, std::int16_t*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumber(std::string_view, std::int32_t*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumber(std::string_view, float*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumber(std::string_view, double*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryListSafeArray(std::string_view, VARTYPE, SAFEARRAY**, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryStringList(std::string_view, std::vector<std::string>*, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryList(std::string_view, std::uint8_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT QueryList(std::string_view, std::int16_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT QueryList(std::string_view, std::int32_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT QueryList(std::string_view, float*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT QueryList(std::string_view, double*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT QueryResponsePoll(std::string_view, BSTR*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryResponsePoll(std::string_view, std::string*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumberPoll(std::string_view, std::uint8_t*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumberPoll(std::string_view, std::int16_t*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumberPoll(std::string_view, std::int32_t*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumberPoll(std::string_view, float*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryNumberPoll(std::string_view, double*, LONG) override { return E_NOTIMPL; }
  HRESULT QueryListSafeArrayPoll(std::string_view, VARTYPE, SAFEARRAY**, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryStringListPoll(std::string_view, std::vector<std::string>*, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryListPoll(std::string_view, std::uint8_t*, LONG, LONG*, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryListPoll(std::string_view, std::int16_t*, LONG, LONG*, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryListPoll(std::string_view, std::int32_t*, LONG, LONG*, std::string_view, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT QueryListPoll(std::string_view, float*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT QueryListPoll(std::string_view, double*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRawPoll(const BYTE*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRawPoll(SAFEARRAY*, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRawPoll(BSTR, LONG*, bool, LONG) override { return E_NOTIMPL; }
  // Only WriteText, WriteBytes and WriteString record messages; the raw, number, list and block
  // writes all return E_NOTIMPL.
  HRESULT WriteRaw(const BYTE*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRaw(SAFEARRAY*, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRaw(BSTR, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRawPoll(const char*, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRawPoll(const std::string&, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteTextPoll(std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRaw(const char*, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteRaw(const std::string&, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumberPoll(std::string_view, std::uint8_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumberPoll(std::string_view, std::int16_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumberPoll(std::string_view, std::int32_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumberPoll(std::string_view, float, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumberPoll(std::string_view, double, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumberPoll(std::uint8_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumberPoll(std::int16_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumberPoll(std::int32_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumberPoll(float, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumberPoll(double, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumber(std::string_view, std::uint8_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumber(std::string_view, std::int16_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumber(std::string_view, std::int32_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumber(std::string_view, float, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandNumber(std::string_view, double, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumber(std::uint8_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumber(std::int16_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumber(std::int32_t, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumber(float, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteNumber(double, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandListSafeArrayPoll(std::string_view, SAFEARRAY*, VARTYPE, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandListPoll(std::string_view, const std::uint8_t*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandListPoll(std::string_view, const std::int16_t*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandListPoll(std::string_view, const std::int32_t*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandListPoll(std::string_view, const float*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandListPoll(std::string_view, const double*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteListSafeArrayPoll(SAFEARRAY*, VARTYPE, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteListPoll(const std::uint8_t*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteListPoll(const std::int16_t*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteListPoll(const std::int32_t*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteListPoll(const float*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteListPoll(const double*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandListSafeArray(std::string_view, SAFEARRAY*, VARTYPE, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandList(std::string_view, const std::uint8_t*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandList(std::string_view, const std::int16_t*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandList(std::string_view, const std::int32_t*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandList(std::string_view, const float*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandList(std::string_view, const double*, LONG, std::string_view, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteListSafeArray(SAFEARRAY*, VARTYPE, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteList(const std::uint8_t*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteList(const std::int16_t*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteList(const std::int32_t*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteList(const float*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteList(const double*, LONG, std::string_view, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlockSafeArrayPoll(std::string_view, SAFEARRAY*, VARTYPE, bool, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT WriteCommandBlockPoll(std::string_view, const std::uint8_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlockPoll(std::string_view, const std::int16_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlockPoll(std::string_view, const std::int32_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlockPoll(std::string_view, const float*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlockPoll(std::string_view, const double*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockSafeArrayPoll(SAFEARRAY*, VARTYPE, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockPoll(const std::uint8_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockPoll(const std::int16_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockPoll(const std::int32_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockPoll(const float*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockPoll(const double*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlockSafeArray(std::string_view, SAFEARRAY*, VARTYPE, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlock(std::string_view, const std::uint8_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlock(std::string_view, const std::int16_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlock(std::string_view, const std::int32_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlock(std::string_view, const float*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteCommandBlock(std::string_view, const double*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlockSafeArray(SAFEARRAY*, VARTYPE, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlock(const std::uint8_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlock(const std::int16_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlock(const std::int32_t*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlock(const float*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT WriteBlock(const double*, LONG, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadResponsePoll(BSTR*, LONG) override { return E_NOTIMPL; }
  HRESULT ReadResponsePoll(std::string*, LONG) override { return E_NOTIMPL; }
  HRESULT ReadResponsePoll(char*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  // Only ReadToEnd, ReadBytes, ReadString, VScanf and VScanfWhole consume the pending reply; these
  // read forms return E_NOTIMPL.
  HRESULT ReadResponse(BSTR*) override { return E_NOTIMPL; }
  HRESULT ReadResponse(BSTR*, LONG) override { return E_NOTIMPL; }
  HRESULT ReadResponse(std::string*) override { return E_NOTIMPL; }
  HRESULT ReadResponse(std::string*, LONG) override { return E_NOTIMPL; }
  HRESULT ReadResponse(char*, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT ReadResponse(char*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumberPoll(std::uint8_t*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumberPoll(std::int16_t*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumberPoll(std::int32_t*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumberPoll(float*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumberPoll(double*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumber(std::uint8_t*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumber(std::int16_t*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumber(std::int32_t*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumber(float*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadNumber(double*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListPoll(std::uint8_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListPoll(std::int16_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListPoll(std::int32_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListPoll(float*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListPoll(double*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListSafeArrayPoll(VARTYPE, SAFEARRAY**, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadStringListPoll(std::vector<std::string>*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadListSafeArray(VARTYPE, SAFEARRAY**, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadStringList(std::vector<std::string>*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadList(std::uint8_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadList(std::int16_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadList(std::int32_t*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadList(float*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadList(double*, LONG, LONG*, std::string_view, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockPoll(std::uint8_t*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockPoll(std::int16_t*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockPoll(std::int32_t*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockPoll(float*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockPoll(double*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockSafeArrayPoll(VARTYPE, SAFEARRAY**, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockSafeArray(VARTYPE, SAFEARRAY**, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlock(std::uint8_t*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlock(std::int16_t*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlock(std::int32_t*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlock(float*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlock(double*, LONG, LONG*, bool, LONG) override { return E_NOTIMPL; }

 private:
  // The reply is taken before parsing, so a failed parse still uses it up. One trailing '\n' is
  // stripped, e.g. "1.5\n" becomes "1.5" and "\n\n" becomes "\n". whole selects ScanWhole, which
  // must match the entire reply. Polling follows only a successful scan, and its HRESULT becomes
  // the result.
  HRESULT ScanPending(std::string_view format, io::ArgList& args, bool whole) {
    if (!pending_) return E_FAIL;  // nothing to read: a real session would time out
    std::string reply = std::move(*pending_);
    pending_.reset();
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    io::testing::StringSource source(std::move(reply));
    const HRESULT hr = whole ? io::CFormattedIo::ScanWhole(&source, resolver_, format, args)
                             : io::CFormattedIo::Scan(&source, resolver_, format, args);
    if (FAILED(hr)) return hr;
    return PollInstrumentStatus();
  }

  // The message and exchange depth are recorded before onWrite runs, so the callback already sees
  // this write recorded. The lookup matches the full text, so "VOLT?\n" does not find a script for
  // "VOLT?". A matching reply replaces any unread pending one, while an unscripted message leaves
  // an earlier pending reply in place.
  void Commit(std::string message) {
    s_->writes.push_back(message);
    s_->exchangeDepthOfWrites.push_back(s_->exchangeDepth);
    if (s_->onWrite) s_->onWrite(message);
    auto it = s_->replies.find(message);
    // An empty queue counts as no script; this can arise when a test adds a key through replies
    // directly.
    if (it == s_->replies.end() || it->second.empty()) return;
    pending_ = it->second.front();
    // The last reply is never popped, which is what makes it repeat.
    if (it->second.size() > 1) it->second.pop_front();
  }

  std::shared_ptr<Script> s_;
  // Not owned; passed to the format engine on every scan and may be null if InitializeFormattedIo
  // got null.
  enums::IEnumFormatter* resolver_ = nullptr;
  // Text written without END, waiting for a write or flush with END.
  std::string partial_;
  // At most one reply waits. nullopt means nothing to read (E_FAIL), while an empty string is an
  // empty reply that reads succeed on.
  std::optional<std::string> pending_;
};

}  // namespace halvx::testing
