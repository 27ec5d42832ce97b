// MethodFrame: what every API call runs inside. Construction takes the object's lock and pushes
// the call context; Enter checks initialization and clears stale error information; the trace
// record is opened on request; destruction ends the record, pops the context and unlocks, on
// every exit path.
#pragma once

#include <initializer_list>
#include <new>
#include <span>

#include "errors/call_context.h"
#include "errors/message_ids.h"
#include "halvx/com/error_info.h"
#include "session/driver.h"
#include "trace/method_trace.h"

namespace halvx::session {

class MethodFrame {
 public:
  // node may be a channel a client kept after Close: it has no session any more (no root), and
  // every member then answers as not initialized.
  MethodFrame(CNode& node, const errors::MethodDescriptor& descriptor)
      : node_(node), driver_(node.Root()), descriptor_(descriptor) {
    node_.ObjectLock().lock();
    if (driver_) driver_->CallContexts().Push(&descriptor_);
  }
  ~MethodFrame() {
    if (trace_.Tracing()) trace_.WriteRecordEnd();
    if (driver_) driver_->CallContexts().Pop();
    node_.ObjectLock().unlock();
  }
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;

  // The initialization check (skipped for members usable before Initialize), then a clean slate
  // of error information so that a success leaves none behind.
  [[nodiscard]] HRESULT Enter(bool requireInitialized = true) {
    if (!driver_) return Return(ReportDetached());
    if (requireInitialized && !driver_->IsInitialized()) return Return(driver_->ReportById(errors::kMsgNotInitialized));
    SetErrorInfo(0, nullptr);
    return S_OK;
  }

  // A null output is the null-pointer error naming this method; otherwise it is zeroed.
  template <class T>
  [[nodiscard]] HRESULT ClearOutput(T* out, const char* parameter) {
    if (!out) {
      if (!driver_) return Return(E_POINTER);
      return Return(driver_->Reporter().ReportNullPointer(descriptor_.methodName, parameter, ""));
    }
    *out = T{};
    return S_OK;
  }

  void StartTrace(std::initializer_list<trace::TraceParameter> params) {
    StartTrace(std::span<const trace::TraceParameter>(params.begin(), params.size()));
  }
  void StartTrace(std::span<const trace::TraceParameter> params) {
    if (!driver_) return;
    trace_.WriteRecordStart(driver_->Trace(), descriptor_.interfaceName.c_str(), descriptor_.methodName.c_str(),
                            &result_, params);
  }

  // Records the call's result for the trace's end record and hands it back.
  HRESULT Return(HRESULT hr) {
    result_ = hr;
    return hr;
  }

  CNode& Node() const { return node_; }
  // Valid once Enter succeeded with an initialization check.
  CDriver& Driver() const { return *driver_; }
  const errors::MethodDescriptor& Descriptor() const { return descriptor_; }

 private:
  // The not-initialized error for an object that no longer belongs to a session.
  HRESULT ReportDetached();

  CNode& node_;
  CDriver* driver_;
  const errors::MethodDescriptor& descriptor_;
  HRESULT result_ = S_OK;
  trace::CMethodTrace trace_;
};

// Turns an exception escaping a method body (only allocation can throw) into a result code, so
// that no exception crosses the API boundary. The frame's destructor has already cleaned up.
#define HX_API_GUARD_BEGIN try {
#define HX_API_GUARD_END                \
  }                                     \
  catch (const std::bad_alloc&) {       \
    return E_OUTOFMEMORY;               \
  }                                     \
  catch (...) {                         \
    return E_FAIL;                      \
  }

}  // namespace halvx::session
