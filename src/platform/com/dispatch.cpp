// Calling an automation method by name.
#include "halvx/com/dispatch.h"

#include <vector>

// Resolves name to a DISPID, then invokes it as a method with positional arguments only. Strings
// the callee places in EXCEPINFO are freed here, so the caller receives only the HRESULT and
// result.
HRESULT halvx::com::InvokeMethodByName(IDispatch* target, const OLECHAR* name, std::span<const VARIANT> args,
                                       VARIANT* result) {
  if (!target || !name) return E_INVALIDARG;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  HX_RETURN_IF_FAILED(target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  // Invoke takes the arguments last-first; they are lent, not copied.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // There are no named arguments: rgdispidNamedArgs is null and cNamedArgs is zero.
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  EXCEPINFO info{};
  UINT argErr = 0;
  const HRESULT hr =
      target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info, &argErr);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return hr;
}
