// CNode: the base of every driver object (the session and each output channel): the session core
// it shares with its session, its place in the node tree, its attribute cache and the command
// stacks its members fill through CommandScope.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "errors/call_context.h"
#include "errors/error_reporter.h"
#include "halvx/com/hresult.h"
#include "halvx/com/thread_locks.h"
#include "io/session/instr_error_poller.h"
#include "io/session/io_session.h"
#include "session/cache_entry.h"
#include "session/session_core.h"
#include "session/session_options.h"
#include "trace/trace_settings.h"

namespace halvx::session {

class CDriver;

class CNode : public io::IInstrErrorPoller, public errors::ICallContextProvider {
 public:
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;
  virtual ~CNode() = default;

  // Hooks a derived driver may extend.
  [[nodiscard]] virtual HRESULT OnInitialize() { return S_OK; }
  [[nodiscard]] virtual HRESULT OnClose() { return S_OK; }
  virtual void OnReset() {}

  // Tree. Root and parent are written only under the session lock (or before the node is
  // reachable from another thread) and read under it: a node without a root belongs to no
  // session any more.
  CDriver* Root() const { return root_; }
  CNode* Parent() const { return parent_; }
  void SetRoot(CDriver* root) { root_ = root; }
  void SetParent(CNode* parent) { parent_ = parent; }
  // The session this node joins from now on: its root's core, taken before the node is reachable
  // by any other thread and kept for the node's life.
  void JoinSession(const SessionCorePtr& core) { core_ = core; }
  const SessionCorePtr& Core() const { return core_; }
  // The repeated-capability instances below this node, in index order.
  virtual void AppendChildNodes(std::vector<CNode*>* out) { (void)out; }
  virtual const char* ClassName() const = 0;

  // Shared session state, reached through the root.
  trace::TraceSettings& TraceSettings() const;
  io::IIoSession* IoSession() const;
  errors::IErrorReporter& ErrorReporter() const;
  const SessionOptions& Options() const;
  bool Initialized() const;
  bool Simulate() const;

  // The lock of the whole session, shared by the driver and every channel of it.
  com::ReentrantMutex& SessionLock() const { return core_->Lock(); }
  NodeCache& Cache() { return cache_; }
  void InvalidateNodeAndChildren();

  // Command senders: the text on top of the command stack, the format on top of the response
  // stack. Both end the message and poll the instrument status.
  [[nodiscard]] HRESULT WriteCommand(LONG timeout = io::kCurrentTimeout);
  [[nodiscard]] HRESULT QueryCommand(io::ArgList& outputs, LONG timeout = io::kCurrentTimeout);
  // The implementation of one API member: by default the command on top of the stack is sent
  // (WriteCommand) or, with outputs, queried (QueryCommand). A derived driver may replace the
  // behaviour of a member by overriding this and choosing by descriptor; to send another command
  // it puts its own on top with a CommandScope.
  [[nodiscard]] virtual HRESULT InvokeImplementation(const errors::MethodDescriptor& /*member*/, io::ArgList* outputs) {
    return outputs ? QueryCommand(*outputs) : WriteCommand();
  }

  // The command (and, for a query, its reply format) a member hands to its implementation: on
  // top of the node's stacks while the scope lives. However the scope ends, an allocation failure
  // while pushing included, it leaves the stacks as it found them. The texts are not copied and
  // must outlive the scope (a temporary string is refused).
  class CommandScope {
   public:
    CommandScope(CNode& node, std::string_view command);
    CommandScope(CNode& node, std::string_view command, std::string_view responseFormat);
    template <class S>
    requires std::is_same_v<S, std::string> CommandScope(CNode& node, S&& command, std::string_view responseFormat = {})
    = delete;
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

   private:
    CNode& node_;
    std::size_t commands_;
    std::size_t responseFormats_;
  };
  // True between calls: no scope left an entry behind.
  bool CommandStacksEmpty() const { return commandStack_.empty() && responseFormatStack_.empty(); }

  // Convenience reports.
  [[nodiscard]] HRESULT ReportById(int messageId);
  [[nodiscard]] HRESULT ReportNodeIoError();
  [[nodiscard]] HRESULT ReportNodeIoTimeout();

  // IInstrErrorPoller, ICallContextProvider: a channel answers with its session's.
  HRESULT PollInstrumentErrors() override;
  HRESULT GetCurrentCallContext(const errors::MethodDescriptor** out) override;

 protected:
  // A node starts in a session of its own; the driver's children join the driver's.
  CNode() : core_(std::make_shared<SessionCore>()) {}

 private:
  SessionCorePtr core_;
  CDriver* root_ = nullptr;
  CNode* parent_ = nullptr;
  NodeCache cache_;
  std::vector<std::string_view> commandStack_;
  std::vector<std::string_view> responseFormatStack_;
};

}  // namespace halvx::session
