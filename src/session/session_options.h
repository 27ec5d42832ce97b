// The six IVI session options, in their fixed order, with their defaults.
#pragma once

namespace halvx::session {

struct SessionOptions {
  bool cache = true;
  bool interchangeCheck = false;
  bool queryInstrumentStatus = false;
  bool rangeCheck = true;
  bool recordCoercions = false;
  bool simulate = false;
};

}  // namespace halvx::session
