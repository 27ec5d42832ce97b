// The driver's identity constants, fixed at construction.
#pragma once

namespace halvx::session {

struct DriverIdentity {
  const char* iviCPrefix;  // also the software-module name in the configuration store
  const char* identifier;
  const char* vendor;
  const char* description;
  const char* revision;
  const char* groupCapabilities;
  const char* supportedModels;
  const char* defaultModel;
  long specificationMajorVersion;
  long specificationMinorVersion;
  bool interchangeCheckSupported;
  long selfTestTimeoutMs;
  long disableTimeoutMs;
  long resetTimeoutMs;
  unsigned coercionQueueSize;
};

}  // namespace halvx::session
