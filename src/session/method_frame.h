// MethodFrame: what every API call runs inside. Construction takes the session lock (one lock for
// the driver and all its channels), pushes the call context and, live, holds the I/O session's
// exchange lock; Enter checks initialization and clears stale error information; the trace
// record is opened on request; destruction ends the record, pops the context and unlocks, on
// every exit path.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "errors/call_context.h"
#include "errors/message_ids.h"
#include "halvx/com/error_info.h"
#include "halvx/result_codes.h"
#include "session/driver.h"
#include "trace/method_trace.h"

namespace halvx::session {

class MethodFrame {
 public:
  // node may be a channel a client kept after Close or after the driver object went away: the
  // session lock is still there (the node shares it), but under it the node has no root any
  // more, and every member then answers as not initialized.
  MethodFrame(CNode& node, const errors::MethodDescriptor& descriptor)
      : node_(node), session_(node.SessionLock()), driver_(node.Root()), descriptor_(descriptor) {
    if (!driver_) return;
    driver_->CallContexts().Push(&descriptor_);
    // Live: nobody else uses the connection until the call ends (lock order: session, exchange).
    // The reference keeps the I/O session until it is unlocked, also when this call closes it.
    if (driver_->Io()) {
      io_ = driver_->IoShared();
      io_->LockExchange();
    }
  }
  ~MethodFrame() {
    if (trace_.Tracing()) trace_.WriteRecordEnd();
    if (io_) io_->UnlockExchange();
    if (driver_) driver_->CallContexts().Pop();
  }
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;

  // The initialization check (skipped for members usable before Initialize), then a clean slate
  // of error information so that a success leaves none behind.
  [[nodiscard]] HRESULT Enter(bool requireInitialized = true) {
    if (!driver_) return Return(ReportDetached());
    if (requireInitialized && !driver_->IsInitialized()) return Return(driver_->ReportById(errors::kMsgNotInitialized));
    (void)SetErrorInfo(0, nullptr);  // clearing with reserved 0 cannot fail
    return S_OK;
  }

  // In order: an output or in/out value of params that is null is the null-pointer error naming
  // this method and the parameter; an output is zeroed, an in/out value kept.
  // Inline, so that a member's constant list folds into the few stores it stands for.
  [[nodiscard, gnu::always_inline]] HRESULT ClearOutputs(std::span<const trace::TraceParameter> params) {
    for (const trace::TraceParameter& p : params) {
      if (p.direction == trace::ParamDirection::kIn) continue;
      if (!p.value) [[unlikely]]
        return ReportNullOutput(p.name);
      if (p.direction == trace::ParamDirection::kOut) ZeroOutput(p);
    }
    return S_OK;
  }

  void StartTrace(std::span<const trace::TraceParameter> params) {
    if (!driver_) return;
    trace::TraceSettings& settings = driver_->Trace();
    if (!settings.FileOpen()) return;
    // The record gets a copy: the member's own list never leaves the member, so the compiler
    // keeps its constant directions and kinds and folds ClearOutputs into a null test and a store.
    std::array<trace::TraceParameter, trace::CMethodTrace::kMaxParameters> copy;
    const std::size_t count = std::min(params.size(), copy.size());
    std::copy_n(params.begin(), count, copy.begin());
    trace_.WriteRecordStart(settings, descriptor_.interfaceName.c_str(), descriptor_.methodName.c_str(), &result_,
                            std::span<const trace::TraceParameter>(copy.data(), count));
  }

  // Records the call's result for the trace's end record and hands it back.
  [[nodiscard]] HRESULT Return(HRESULT hr) {
    result_ = hr;
    return hr;
  }

  CNode& Node() const { return node_; }
  // False for a node that no longer belongs to a session.
  bool Attached() const { return driver_ != nullptr; }
  // Valid once Enter succeeded with an initialization check.
  CDriver& Driver() const { return *driver_; }
  const errors::MethodDescriptor& Descriptor() const { return descriptor_; }

 private:
  // The not-initialized error for an object that no longer belongs to a session.
  [[nodiscard]] HRESULT ReportDetached();
  // The null-pointer error naming this method and parameter (E_POINTER without a session).
  [[nodiscard, gnu::cold]] HRESULT ReportNullOutput(const char* parameter);
  // The zero value of an output, by the type its trace kind stands for.
  static void ZeroOutput(const trace::TraceParameter& p) {
    void* out = const_cast<void*>(p.value);  // an output's destination, writable by the caller's contract
    switch (p.kind) {
      case trace::ParamKind::kUI1: *static_cast<std::uint8_t*>(out) = 0; break;
      case trace::ParamKind::kBool:
      case trace::ParamKind::kI2: *static_cast<std::int16_t*>(out) = 0; break;
      case trace::ParamKind::kI4: *static_cast<std::int32_t*>(out) = 0; break;
      case trace::ParamKind::kI8: *static_cast<std::int64_t*>(out) = 0; break;
      case trace::ParamKind::kR8: *static_cast<double*>(out) = 0.0; break;
      case trace::ParamKind::kBstr: *static_cast<BSTR*>(out) = nullptr; break;
      case trace::ParamKind::kString: *static_cast<const char**>(out) = nullptr; break;
      case trace::ParamKind::kByteArray: *static_cast<SAFEARRAY**>(out) = nullptr; break;
      case trace::ParamKind::kUnknown: *static_cast<void**>(out) = nullptr; break;
      case trace::ParamKind::kVariant: VariantInit(static_cast<VARIANT*>(out)); break;
    }
  }

  CNode& node_;
  // Released last, after everything below.
  std::lock_guard<com::ReentrantMutex> session_;
  CDriver* driver_;
  const errors::MethodDescriptor& descriptor_;
  // An exception (only allocation throws) leaves the frame without Return: the trace's end
  // record then shows the out-of-memory failure that RunMember's guard reports.
  HRESULT result_ = E_IVI_OUT_OF_MEMORY;
  trace::CMethodTrace trace_;
  std::shared_ptr<io::IIoSession> io_;
};

// Publishes the out-of-memory message as the thread's error information and returns its code:
// the report of an allocation failure that unwound a member. Allocates nothing itself beyond the
// error record, whose creation may fail too (then only the code comes back).
[[nodiscard]] HRESULT ReportUnwoundOutOfMemory() noexcept;
// Builds what the two reports without a session's reporter need; the driver's construction calls it.
void PrepareFrameReports();

}  // namespace halvx::session
