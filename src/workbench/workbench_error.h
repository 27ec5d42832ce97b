// The workbench's failures as the driver's are: an HRESULT plus the thread's error information,
// and the numbers in their texts written the same way whatever the locale.
#pragma once

#include <string>
#include <string_view>

#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"

namespace halvx::workbench {

// Makes description the thread's error information (source "Halvx.Workbench") and returns hr.
[[nodiscard]] HRESULT Fail(HRESULT hr, std::string_view description);

// Rewrites the thread's present error description (a driver call's) as prefix + ": " + it +
// suffix, keeping its source; without error information, prefix + suffix is the description.
// Returns hr.
[[nodiscard]] HRESULT Amend(HRESULT hr, std::string_view prefix, std::string_view suffix);
// Amend with a prefix only: where the failure happened.
[[nodiscard]] inline HRESULT WithContext(HRESULT hr, std::string_view context) { return Amend(hr, context, ""); }

// A number for a message: 12 significant digits at most, a plain decimal from 1e-6 to 1e16
// ("12.5", "1000000", "0.0001"), with an exponent beyond ("1e-09"); never a comma.
std::string NumberText(double value);

// Forgets the thread's error information before a call into the channel, so that a failure it
// reports without any is never explained by an older one.
inline void ClearErrorInfo() { (void)SetErrorInfo(0, nullptr); }

// The thread's error information taken and kept while other calls (the safe state's) replace it,
// then put back.
class SavedErrorInfo {
 public:
  SavedErrorInfo();
  // The kept description, "" when there was none.
  std::string Description() const;
  // Makes the kept information the thread's again (none: clears the thread's).
  void Restore();

 private:
  ComPtr<IErrorInfo> info_;
};

}  // namespace halvx::workbench
