// DriverBase<T>: binds the session framework to the concrete driver class T.
#pragma once

#include <memory>

#include "halvx/interfaces.h"
#include "session/driver.h"

namespace halvx::session {

template <class T>
class DriverBase : public CDriver {
 protected:
  explicit DriverBase(std::unique_ptr<errors::IErrorReporter> reporter) : CDriver(T::kIdentity, std::move(reporter)) {}

  const char* ClassName() const override { return T::kClassName; }
  HRESULT CallOwnReset() override { return static_cast<IIviDriverUtility*>(static_cast<T*>(this))->Reset(); }
};

}  // namespace halvx::session
