// ITypeInfo over one class of the generated type information.
#include "api/type_info_object.h"

#include "api/type_library.h"
#include "halvx/com/object.h"

namespace halvx::api {
namespace {

// Serves ITypeInfo from one class row of the generated library; SetClass must run before any other
// member, since each of them reads class_ without a null check.
class ClassTypeInfo : public com::ObjectRoot, public ITypeInfo {
 public:
  // The map lists only ITypeInfo, the one interface this object is handed out as.
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(ClassTypeInfo, ITypeInfo)};
    return map;
  }
  void SetClass(const typelib::CoclassInfo* c) { class_ = c; }

  HRESULT GetGuid(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = class_->clsid;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override { return Text(class_->name, name); }
  // Either out pointer may be null and is then skipped; the first failed conversion returns at
  // once.
  HRESULT GetDocumentation(BSTR* helpString, BSTR* helpFile) override {
    if (helpString) HX_RETURN_IF_FAILED(Text(class_->help, helpString));
    if (helpFile) HX_RETURN_IF_FAILED(Text(typelib::Library().helpFile, helpFile));
    return S_OK;
  }
  // The class row names its default interface as text, so it is resolved through FindInterface;
  // E_UNEXPECTED when no interface has that name.
  HRESULT GetDefaultInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    const typelib::InterfaceInfo* itf = typelib::FindInterface(class_->defaultInterface);
    if (!itf) return E_UNEXPECTED;
    *iid = itf->iid;
    return S_OK;
  }

 private:
  // A null BSTR from the conversion is taken as an allocation failure.
  [[nodiscard]] static HRESULT Text(std::string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = com::BstrFromUtf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  const typelib::CoclassInfo* class_ = nullptr;
};

}  // namespace

// *info is cleared first so that it stays null on every failure; the object is built only once the
// class name is found.
HRESULT CreateClassTypeInfo(std::string_view coclassName, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  const typelib::CoclassInfo* c = typelib::FindCoclass(coclassName);
  if (!c) return E_INVALIDARG;
  com::ComObject<ClassTypeInfo>* obj = nullptr;
  HX_RETURN_IF_FAILED(com::ComObject<ClassTypeInfo>::Create(&obj));
  obj->SetClass(c);
  *info = obj;
  return S_OK;
}

}  // namespace halvx::api
