// Halvex: IHalvexSystem (preset memories, recall confirmation, direct I/O) and its children
// IHalvexSystemExternalControl and IHalvexSystemCONFigure.
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/member_specs.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::GetCachedProperty;
using session::GetLiveProperty;
using session::MethodFrame;
using session::PutCachedProperty;
using session::PutLiveProperty;
using trace::In;
using trace::Out;
using trace::ParamDirection;
using trace::ParamKind;

HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CCStatusPolarity, HalvexStatusLevelPolarityEnum, GetCachedProperty, specs::kCCStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CCStatusPolarity, HalvexStatusLevelPolarityEnum, PutCachedProperty, specs::kCCStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CVStatusPolarity, HalvexStatusLevelPolarityEnum, GetCachedProperty, specs::kCVStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CVStatusPolarity, HalvexStatusLevelPolarityEnum, PutCachedProperty, specs::kCVStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, OutputStatusPolarity, HalvexStatusLevelPolarityEnum, GetCachedProperty, specs::kOutputStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, OutputStatusPolarity, HalvexStatusLevelPolarityEnum, PutCachedProperty, specs::kOutputStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, ProtectionStatusPolarity, HalvexStatusLevelPolarityEnum, GetCachedProperty, specs::kProtectionStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, ProtectionStatusPolarity, HalvexStatusLevelPolarityEnum, PutCachedProperty, specs::kProtectionStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, OutputControlEnabled, VARIANT_BOOL, GetCachedProperty, specs::kOutputControlEnabled)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, OutputControlEnabled, VARIANT_BOOL, PutCachedProperty, specs::kOutputControlEnabled)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, OutputControlLogic, HalvexExternalLogicEnum, GetCachedProperty, specs::kOutputControlLogic)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, OutputControlLogic, HalvexExternalLogicEnum, PutCachedProperty, specs::kOutputControlLogic)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CCControl, HalvexExternalSourceEnum, GetCachedProperty, specs::kCCControl)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CCControl, HalvexExternalSourceEnum, PutCachedProperty, specs::kCCControl)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CVControl, HalvexExternalSourceEnum, GetCachedProperty, specs::kCVControl)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CVControl, HalvexExternalSourceEnum, PutCachedProperty, specs::kCVControl)
HX_PROPERTY_GET(Halvex, IHalvexSystemCONFigure, StartupPriority, HalvexStartupPriorityEnum, GetCachedProperty, specs::kStartupPriority)
HX_PROPERTY_PUT(Halvex, IHalvexSystemCONFigure, StartupPriority, HalvexStartupPriorityEnum, PutCachedProperty, specs::kStartupPriority)
HX_PROPERTY_GET(Halvex, IHalvexSystemCONFigure, RemoteSensing, VARIANT_BOOL, GetCachedProperty, specs::kRemoteSensing)
HX_PROPERTY_PUT(Halvex, IHalvexSystemCONFigure, RemoteSensing, VARIANT_BOOL, PutCachedProperty, specs::kRemoteSensing)
HX_PROPERTY_GET(Halvex, IHalvexSystemCONFigure, OneControl, HalvexOneControlEnum, GetCachedProperty, specs::kOneControl)
HX_PROPERTY_PUT(Halvex, IHalvexSystemCONFigure, OneControl, HalvexOneControlEnum, PutCachedProperty, specs::kOneControl)
HX_PROPERTY_GET(Halvex, IHalvexSystem, RecallConfirmation, VARIANT_BOOL, GetLiveProperty, specs::kRecallConfirmation)
HX_PROPERTY_PUT(Halvex, IHalvexSystem, RecallConfirmation, VARIANT_BOOL, PutLiveProperty, specs::kRecallConfirmation)

namespace {
constexpr LONG kFirstMemory = 1;
constexpr LONG kLastMemory = 3;
constexpr std::string_view kNoDirectIoInSimulation = "Direct I/O operations are not available in simulation mode.";
}  // namespace

HRESULT Halvex::CheckMemoryNumber(LONG memoryNo, const char* method) {
  if (memoryNo >= kFirstMemory && memoryNo <= kLastMemory) return S_OK;
  return Reporter().ReportInvalidValue(method, "MemoryNo", memoryNo, "%d", "");
}

namespace {
// Save and recall share their shape: format, push, check the number, send unless simulating.
HRESULT MemoryCommand(Halvex& self, const errors::MethodDescriptor& d, LONG memoryNo, std::string_view commandTemplate,
                      const char* checkName, HRESULT (Halvex::*check)(LONG, const char*)) {
  HX_API_GUARD_BEGIN
  MethodFrame f(self, d);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({In("MemoryNo", memoryNo)});
  std::string command;
  HX_RETURN_IF_FAILED(f.Return(io::FormatCommand(&command, &self, commandTemplate, memoryNo)));
  self.PushCommand(std::move(command));
  HRESULT hr = (self.*check)(memoryNo, checkName);
  if (SUCCEEDED(hr) && !self.Simulate()) hr = self.InvokeImplementation(d, nullptr);
  self.PopCommand();
  return f.Return(hr);
  HX_API_GUARD_END
}
}  // namespace

HRESULT Halvex::IHalvexSystem_RecallMemory(LONG MemoryNo) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, RecallMemory);
  return MemoryCommand(*this, kMethod, MemoryNo, "MEM:REC %d", "IHalvexSystem_RecallMemory", &Halvex::CheckMemoryNumber);
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_SaveMemory(LONG MemoryNo) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, SaveMemory);
  return MemoryCommand(*this, kMethod, MemoryNo, "MEM:SAVE %d", "IHalvexSystem_SaveMemory", &Halvex::CheckMemoryNumber);
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_PreviewMemory(LONG MemoryNo, double* Current, double* Voltage, double* OCP, double* OVP) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, PreviewMemory);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  const std::pair<double*, const char*> outputs[] = {{Current, "Current"}, {Voltage, "Voltage"}, {OCP, "OCP"}, {OVP, "OVP"}};
  for (const auto& [p, name] : outputs)
    if (!p) return f.Return(Reporter().ReportNullPointer("PreviewMemory", name, ""));
  f.StartTrace({In("MemoryNo", MemoryNo), {"Current", ParamKind::kR8, ParamDirection::kInOut, Current},
                {"Voltage", ParamKind::kR8, ParamDirection::kInOut, Voltage},
                {"OCP", ParamKind::kR8, ParamDirection::kInOut, OCP}, {"OVP", ParamKind::kR8, ParamDirection::kInOut, OVP}});
  HX_RETURN_IF_FAILED(f.Return(CheckMemoryNumber(MemoryNo, "IHalvexSystem_PreviewMemory")));
  if (Simulate()) return f.Return(S_OK);
  io::IIoSession* session = Io();
  if (!session) return f.Return(Reporter().ReportNotInitialized(""));
  // One formatted query on the session; the driver's command stacks are not involved.
  std::string command;
  HX_RETURN_IF_FAILED(f.Return(io::FormatCommand(&command, this, "MEM:REC:PREV? %d", MemoryNo)));
  HX_RETURN_IF_FAILED(f.Return(session->FlushRead(io::kCurrentTimeout)));
  HX_RETURN_IF_FAILED(f.Return(session->WriteText(command, true, io::kCurrentTimeout)));
  const auto args = io::MakeArgs(Current, Voltage, OCP, OVP);
  io::ArgList list(args);
  const HRESULT hr = session->VScanfWhole("%lf,%lf,%lf,%lf", list, io::kCurrentTimeout);
  // Four values or none: a short or padded reply would hand back the caller's own in/out values.
  if (hr == E_UNEXPECTED) return f.Return(Reporter().ReportUnexpectedResponse(""));
  return f.Return(hr);
  HX_API_GUARD_END
}

HRESULT Halvex::DirectIoSession(io::IIoSession** session) {
  *session = nullptr;
  if (Simulate()) return Reporter().ReportIoError(kNoDirectIoInSimulation);
  *session = Io();
  return *session ? S_OK : Reporter().ReportNotInitialized("");
}

HRESULT Halvex::IHalvexSystem_ReadBytes(SAFEARRAY** Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, ReadBytes);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(Val, "val"));
  f.StartTrace({{"val", ParamKind::kByteArray, ParamDirection::kOut, Val}});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  return f.Return(session->ReadBytes(Val));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_ReadString(BSTR* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, ReadString);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(Val, "val"));
  f.StartTrace({Out("val", Val)});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  return f.Return(session->ReadString(Val));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_WriteBytes(SAFEARRAY* Buffer, LONGLONG* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, WriteBytes);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(Val, "val"));
  // A missing array would have nothing to write; it is reported like a missing output.
  if (!Buffer) return f.Return(Reporter().ReportNullPointer("WriteBytes", "Buffer", ""));
  f.StartTrace({{"*Buffer", ParamKind::kByteArray, ParamDirection::kIn, Buffer}, Out("val", Val)});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  return f.Return(session->WriteBytes(Buffer, Val));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_WriteString(BSTR Data) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, WriteString);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({In("Data", Data)});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  return f.Return(session->WriteString(Data));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_get_IOTimeout(LONG* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, get_IOTimeout);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(Val, "val"));
  f.StartTrace({Out("val", Val)});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  return f.Return(session->GetTimeout(Val));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_put_IOTimeout(LONG val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, put_IOTimeout);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({In("val", val)});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  return f.Return(session->SetTimeout(val));
  HX_API_GUARD_END
}

HRESULT Halvex::IHalvexSystem_get_DirectIO(IFormattedIO488** Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexSystem, get_DirectIO);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(Val, "val"));
  f.StartTrace({{"val", ParamKind::kUnknown, ParamDirection::kOut, Val}});
  io::IIoSession* session = nullptr;
  HX_RETURN_IF_FAILED(f.Return(DirectIoSession(&session)));
  HX_RETURN_IF_FAILED(f.Return(session->GetIFormattedIO488Pointer(Val)));
  // A session without a formatted I/O object answers with a null interface and S_FALSE.
  return f.Return(*Val ? S_OK : S_FALSE);
  HX_API_GUARD_END
}

}  // namespace halvx::api
