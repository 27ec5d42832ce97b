// CRepCap: attaching an instance below its parent and detaching it again.
#include "repcap/rep_cap.h"

#include <mutex>

#include "session/driver.h"

namespace halvx::repcap {

HRESULT CRepCap::Attach(session::CDriver* root, session::CNode* parent) {
  // Not yet reachable by a client: the instance joins the session before anything can call it.
  if (root) JoinSession(root->Core());
  SetRoot(root);
  SetParent(parent);
  HX_RETURN_IF_FAILED(OnAttach());
  return instances_.CreateInstances(RepCapDescriptions(), root, this,
                                    [this](std::string_view className, std::vector<std::string>* names) {
                                      return AppendExtraPhysicalNames(className, names);
                                    });
}

void CRepCap::Detach() {
  // A client may be calling this instance on another thread: that call ends before the instance
  // leaves the session, and the next one finds no root (the lock is re-entrant for Close, which
  // already holds it).
  std::lock_guard<com::ReentrantMutex> session(SessionLock());
  instances_.DestroyInstances();
  SetParent(nullptr);
  SetRoot(nullptr);
}

}  // namespace halvx::repcap
