// The class object of a creatable class: creates plain and aggregated instances, and keeps the
// module loaded while clients hold it or lock the server.
#pragma once

#include "halvx/com/class_registry.h"

namespace halvx::module {

// A class object the module caches. The module's own reference is not counted toward the lock
// count and is let go with ReleaseCached; every reference handed out through QueryInterface or
// AddRef holds one unit of the lock count until its Release.
class CachedClassObject : public IClassFactory {
 public:
  virtual void ReleaseCached() = 0;

 protected:
  ~CachedClassObject() = default;
};

// A new class object for create, returned with the module's own reference. LockServer holds and
// returns units of the lock count as well.
[[nodiscard]] HRESULT CreateCachedClassFactory(com::CreateInstanceFn create, CachedClassObject** out);

}  // namespace halvx::module
