// CVisaSession: the I/O session of a VISA resource. It adds the VISA interfaces to CIoSession and
// keeps what does not depend on the VISA binding: the typed attribute reads over one variant
// read, and the checks of VISA's argument sets.
#pragma once

#include <string>

#include "halvx/com/variant.h"
#include "io/session/io_session_core.h"
#include "io/session/visa_io_session.h"

namespace halvx::io {

class CVisaSession : public CIoSession,
                     public virtual IVisaIoSession,
                     public virtual IVisaLowLevelIo,
                     public virtual IVisaSessionInfo,
                     public virtual IVisaMemoryIo {
 public:
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, std::string* value) override;
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, BYTE* value) override;
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, USHORT* value) override;
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, ULONG* value) override;
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, ULONGLONG* value) override;
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, bool* value) override;

  // VISA's argument sets.
  static bool IsAddressSpace(SHORT space);
  static bool IsDataWidth(SHORT width);
  static bool IsEventType(LONG eventType);
  static bool IsEventMechanism(LONG mechanism);
  static bool IsIoProtocol(SHORT protocol);
  static bool IsTriggerProtocol(SHORT protocol);

 protected:
  // The attribute as the binding delivers it.
  [[nodiscard]] virtual HRESULT ReadAttributeVariant(LONG attribute, VARIANT* value) = 0;

 private:
  // Reads the attribute and converts it to type; *converted holds the result.
  [[nodiscard]] HRESULT ReadConverted(LONG attribute, VARTYPE type, std::string_view typeName,
                                      std::string_view parameter, void* pointer, com::Variant* converted);
};

}  // namespace halvx::io
