// Publishing a record as the calling thread's current error information.
#pragma once

#include "halvx/com/error_info.h"
#include "halvx/com/hresult.h"

namespace halvx::errors {

// Sets a new record as the thread's error information and returns code; a code of 0 is returned
// as DISP_E_EXCEPTION, so that a report never reads as success. source is the driver class's
// ProgID (null or empty: no source). Help file and help context are set only together: when
// helpContext is non-zero and helpFile is neither null nor empty. If the record cannot be created
// nothing is published and code is still returned.
[[nodiscard]] HRESULT PublishErrorInfo(LPCOLESTR source, LPCOLESTR description, DWORD helpContext, LPCOLESTR helpFile,
                                       REFIID iid, HRESULT code);

// The same, creating the record through create (so that a failing creation can be exercised).
using CreateErrorInfoFunction = HRESULT (*)(ICreateErrorInfo** out);
[[nodiscard]] HRESULT PublishErrorInfoWith(CreateErrorInfoFunction create, LPCOLESTR source, LPCOLESTR description,
                                           DWORD helpContext, LPCOLESTR helpFile, REFIID iid, HRESULT code);

}  // namespace halvx::errors
