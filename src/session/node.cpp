// CNode: shared-state access through the root, cache invalidation, command scopes and senders,
// reports.
#include "session/node.h"

#include "errors/message_ids.h"
#include "halvx/com/error_info.h"
#include "session/driver.h"

namespace halvx::session {

trace::TraceSettings& CNode::TraceSettings() const { return root_->Trace(); }
io::IIoSession* CNode::IoSession() const { return root_->Io(); }
errors::IErrorReporter& CNode::ErrorReporter() const { return root_->Reporter(); }
const SessionOptions& CNode::Options() const { return root_->MutableOptions(); }
bool CNode::Initialized() const { return root_->IsInitialized(); }
bool CNode::Simulate() const { return root_->MutableOptions().simulate; }

void CNode::InvalidateNodeAndChildren() {
  cache_.InvalidateAll();
  std::vector<CNode*> children;
  AppendChildNodes(&children);
  for (CNode* child : children) child->InvalidateNodeAndChildren();
}

HRESULT CNode::WriteCommand(LONG timeout) {
  io::IIoSession* io = IoSession();
  if (!io) return ErrorReporter().ReportNotInitialized("");
  if (commandStack_.empty()) return E_FAIL;
  HX_RETURN_IF_FAILED(io->WriteText(commandStack_.back(), /*sendEnd=*/true, timeout));
  return io->PollInstrumentStatus();
}

HRESULT CNode::QueryCommand(io::ArgList& outputs, LONG timeout) {
  io::IIoSession* io = IoSession();
  if (!io) return ErrorReporter().ReportNotInitialized("");
  if (commandStack_.empty() || responseFormatStack_.empty()) return E_FAIL;
  // A stale reply is never parsed as the answer to this query.
  HX_RETURN_IF_FAILED(io->FlushRead(timeout));
  HX_RETURN_IF_FAILED(io->WriteText(commandStack_.back(), /*sendEnd=*/true, timeout));
  const HRESULT hr = io->VScanfWhole(responseFormatStack_.back(), outputs, timeout);
  // The parser's plain "no match" carries no description; the caller gets one.
  if (hr == E_UNEXPECTED) return ErrorReporter().ReportUnexpectedResponse("");
  return hr;
}

CNode::CommandScope::CommandScope(CNode& node, std::string_view command)
    : node_(node), commands_(node.commandStack_.size()), responseFormats_(node.responseFormatStack_.size()) {
  // A failing push (the stack grows) leaves the stack as it was and this scope unmade.
  node.commandStack_.push_back(command);
}

CNode::CommandScope::CommandScope(CNode& node, std::string_view command, std::string_view responseFormat)
    : CommandScope(node, command) {
  // The command's scope is complete: should this push fail, its destructor takes the command off.
  node.responseFormatStack_.push_back(responseFormat);
}

CNode::CommandScope::~CommandScope() {
  // Back to the depths this scope found (shrinking allocates nothing).
  if (node_.commandStack_.size() > commands_) node_.commandStack_.resize(commands_);
  if (node_.responseFormatStack_.size() > responseFormats_) node_.responseFormatStack_.resize(responseFormats_);
}

HRESULT CNode::ReportById(int messageId) { return ErrorReporter().ReportError(messageId, {}); }

namespace {
// The description of the thread's pending error information, which is taken (cleared).
std::string TakePendingErrorDescription() {
  IErrorInfo* pending = nullptr;
  std::string description;
  if (GetErrorInfo(0, &pending) == S_OK && pending) {
    halvx::com::Bstr text;
    if (SUCCEEDED(pending->GetDescription(text.Receive()))) description = text.Utf8();
    pending->Release();
  }
  return description;
}
}  // namespace

HRESULT CNode::ReportNodeIoError() { return ErrorReporter().ReportIoError(TakePendingErrorDescription()); }

HRESULT CNode::ReportNodeIoTimeout() { return ErrorReporter().ReportIoTimeout(TakePendingErrorDescription()); }

HRESULT CNode::PollInstrumentErrors() { return root_->PollInstrumentErrors(); }

HRESULT CNode::GetCurrentCallContext(const errors::MethodDescriptor** out) { return root_->GetCurrentCallContext(out); }

}  // namespace halvx::session
