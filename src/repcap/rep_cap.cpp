// CRepCap: attaching an instance below its parent and detaching it again.
#include "repcap/rep_cap.h"

namespace halvx::repcap {

HRESULT CRepCap::Attach(session::CDriver* root, session::CNode* parent) {
  SetRoot(root);
  SetParent(parent);
  HX_RETURN_IF_FAILED(OnAttach());
  return instances_.CreateInstances(RepCapDescriptions(), root, this,
                                    [this](std::string_view className, std::vector<std::string>* names) {
                                      return AppendExtraPhysicalNames(className, names);
                                    });
}

void CRepCap::Detach() {
  instances_.DestroyInstances();
  SetParent(nullptr);
  SetRoot(nullptr);
}

}  // namespace halvx::repcap
