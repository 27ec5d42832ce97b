// The owner's instrument status poll, run by the I/O session after an exchange that asks for it.
#pragma once

#include "halvx/com/hresult.h"

namespace halvx::io {

class IInstrErrorPoller {
 public:
  [[nodiscard]] virtual HRESULT PollInstrumentErrors() = 0;

 protected:
  ~IInstrErrorPoller() = default;
};

}  // namespace halvx::io
