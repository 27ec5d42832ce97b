// Halvex: IHalvexSystem (preset memories, recall confirmation, direct I/O) and its children
// IHalvexSystemExternalControl and IHalvexSystemCONFigure.
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/member_specs.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::GetCachedProperty;
using session::GetLiveProperty;
using session::MemberEntry;
using session::MethodFrame;
using session::MethodRef;
using session::PutCachedProperty;
using session::PutLiveProperty;
using session::RunMember;
using trace::In;
using trace::InOut;
using trace::Out;
using trace::ParamDirection;
using trace::ParamKind;

// Every external-control and CONFigure setting pairs a get and a put on the same spec through the
// cached procedures. RecallConfirmation, at the end, uses the live procedures instead.
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CCStatusPolarity, HalvexStatusLevelPolarityEnum,
                GetCachedProperty, specs::kCCStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CCStatusPolarity, HalvexStatusLevelPolarityEnum,
                PutCachedProperty, specs::kCCStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CVStatusPolarity, HalvexStatusLevelPolarityEnum,
                GetCachedProperty, specs::kCVStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CVStatusPolarity, HalvexStatusLevelPolarityEnum,
                PutCachedProperty, specs::kCVStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, OutputStatusPolarity, HalvexStatusLevelPolarityEnum,
                GetCachedProperty, specs::kOutputStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, OutputStatusPolarity, HalvexStatusLevelPolarityEnum,
                PutCachedProperty, specs::kOutputStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, ProtectionStatusPolarity, HalvexStatusLevelPolarityEnum,
                GetCachedProperty, specs::kProtectionStatusPolarity)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, ProtectionStatusPolarity, HalvexStatusLevelPolarityEnum,
                PutCachedProperty, specs::kProtectionStatusPolarity)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, OutputControlEnabled, VARIANT_BOOL, GetCachedProperty,
                specs::kOutputControlEnabled)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, OutputControlEnabled, VARIANT_BOOL, PutCachedProperty,
                specs::kOutputControlEnabled)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, OutputControlLogic, HalvexExternalLogicEnum, GetCachedProperty,
                specs::kOutputControlLogic)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, OutputControlLogic, HalvexExternalLogicEnum, PutCachedProperty,
                specs::kOutputControlLogic)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CCControl, HalvexExternalSourceEnum, GetCachedProperty,
                specs::kCCControl)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CCControl, HalvexExternalSourceEnum, PutCachedProperty,
                specs::kCCControl)
HX_PROPERTY_GET(Halvex, IHalvexSystemExternalControl, CVControl, HalvexExternalSourceEnum, GetCachedProperty,
                specs::kCVControl)
HX_PROPERTY_PUT(Halvex, IHalvexSystemExternalControl, CVControl, HalvexExternalSourceEnum, PutCachedProperty,
                specs::kCVControl)
HX_PROPERTY_GET(Halvex, IHalvexSystemCONFigure, StartupPriority, HalvexStartupPriorityEnum, GetCachedProperty,
                specs::kStartupPriority)
HX_PROPERTY_PUT(Halvex, IHalvexSystemCONFigure, StartupPriority, HalvexStartupPriorityEnum, PutCachedProperty,
                specs::kStartupPriority)
HX_PROPERTY_GET(Halvex, IHalvexSystemCONFigure, RemoteSensing, VARIANT_BOOL, GetCachedProperty, specs::kRemoteSensing)
HX_PROPERTY_PUT(Halvex, IHalvexSystemCONFigure, RemoteSensing, VARIANT_BOOL, PutCachedProperty, specs::kRemoteSensing)
HX_PROPERTY_GET(Halvex, IHalvexSystemCONFigure, OneControl, HalvexOneControlEnum, GetCachedProperty, specs::kOneControl)
HX_PROPERTY_PUT(Halvex, IHalvexSystemCONFigure, OneControl, HalvexOneControlEnum, PutCachedProperty, specs::kOneControl)
HX_PROPERTY_GET(Halvex, IHalvexSystem, RecallConfirmation, VARIANT_BOOL, GetLiveProperty, specs::kRecallConfirmation)
HX_PROPERTY_PUT(Halvex, IHalvexSystem, RecallConfirmation, VARIANT_BOOL, PutLiveProperty, specs::kRecallConfirmation)

namespace {
// The range is inclusive at both ends, so memories 1, 2 and 3 are accepted and 0 or 4 is reported
// as an invalid value.
constexpr LONG kFirstMemory = 1;
constexpr LONG kLastMemory = 3;
// Each direct I/O member reports this as an I/O error when the driver simulates, before any
// session is looked up.
constexpr std::string_view kNoDirectIoInSimulation = "Direct I/O operations are not available in simulation mode.";
}  // namespace

// Returns S_OK inside the range. Otherwise it returns the reporter's invalid-value result, which
// names the caller's method and the MemoryNo parameter, for example memoryNo 4 from
// IHalvexSystem_SaveMemory.
HRESULT Halvex::CheckMemoryNumber(LONG memoryNo, const char* method) {
  if (memoryNo >= kFirstMemory && memoryNo <= kLastMemory) return S_OK;
  return Reporter().ReportInvalidValue(method, "MemoryNo", memoryNo, "%d", "");
}

// Save and recall: the number checked, then the command sent unless simulating.
HRESULT Halvex::MemoryCommand(MethodRef method, LONG memoryNo, const session::CommandSpec& command,
                              const char* checkName) {
  // The body gets the method frame from RunMember, and InvokeCommand sends the formatted text
  // through that frame at the end.
  return RunMember(*this, method, {In("MemoryNo", memoryNo)}, [&](MethodFrame& f) -> HRESULT {
    std::string text;
    // The text is formatted before the range check, so a formatting failure wins over an
    // out-of-range number. In simulation the text is built and then dropped.
    HX_RETURN_IF_FAILED(io::FormatCommand(&text, this, command.text, memoryNo));
    HX_RETURN_IF_FAILED(CheckMemoryNumber(memoryNo, checkName));
    // Simulation stops after the range check, so a bad number is still reported, but nothing is
    // sent and no envelope check runs.
    if (Simulate()) return S_OK;
    // Only recall, picked by comparing the command text with the recall spec's, is checked against
    // the envelope first. Save is sent straight away.
    if (command.text == specs::kRecallMemory.text) HX_RETURN_IF_FAILED(CheckRecallWithinEnvelope(memoryNo));
    return session::InvokeCommand(f, text);
  });
}

// Recall and save differ only in the method reference, the spec and the method name handed to the
// range check's report.
HRESULT Halvex::IHalvexSystem_RecallMemory(LONG MemoryNo) {
  return MemoryCommand(HX_METHOD(IHalvexSystem, RecallMemory), MemoryNo, specs::kRecallMemory,
                       "IHalvexSystem_RecallMemory");
}

HRESULT Halvex::IHalvexSystem_SaveMemory(LONG MemoryNo) {
  return MemoryCommand(HX_METHOD(IHalvexSystem, SaveMemory), MemoryNo, specs::kSaveMemory, "IHalvexSystem_SaveMemory");
}

// One formatted query on the session: the driver's command stacks are not involved.
HRESULT Halvex::IHalvexSystem_PreviewMemory(LONG MemoryNo, double* Current, double* Voltage, double* OCP, double* OVP) {
  // The four outputs are passed as in/out. In simulation a valid number returns S_OK without
  // touching them, so the caller gets back the values it passed in.
  return RunMember(*this, HX_METHOD(IHalvexSystem, PreviewMemory),
                   {In("MemoryNo", MemoryNo), InOut("Current", Current), InOut("Voltage", Voltage), InOut("OCP", OCP),
                    InOut("OVP", OVP)},
                   [&]() -> HRESULT {
                     HX_RETURN_IF_FAILED(CheckMemoryNumber(MemoryNo, "IHalvexSystem_PreviewMemory"));
                     if (Simulate()) return S_OK;
                     io::IIoSession* session = Io();
                     // Outside simulation, a driver without an I/O session reports not-initialized
                     // before anything is formatted or written.
                     if (!session) return Reporter().ReportNotInitialized("");
                     std::string command;
                     HX_RETURN_IF_FAILED(io::FormatCommand(&command, this, specs::kPreviewMemory.text, MemoryNo));
                     // Pending input is flushed before the query is written, so the scan reads
                     // this query's reply and not a leftover one.
                     HX_RETURN_IF_FAILED(session->FlushRead(io::kCurrentTimeout));
                     HX_RETURN_IF_FAILED(session->WriteText(command, true, io::kCurrentTimeout));
                     // The pointers are wrapped in the order Current, Voltage, OCP, OVP. That
                     // order must match the value order in kPreviewMemory's response format.
                     const auto args = io::MakeArgs(Current, Voltage, OCP, OVP);
                     io::ArgList list(args);
                     const HRESULT hr =
                         session->VScanfWhole(specs::kPreviewMemory.responseFormat, list, io::kCurrentTimeout);
                     // Four values or none: a short or padded reply would hand back the caller's own values.
                     if (hr == E_UNEXPECTED) return Reporter().ReportUnexpectedResponse("");
                     // Any result other than E_UNEXPECTED, success or failure, is returned
                     // unchanged.
                     return hr;
                   });
}

// The out pointer is cleared first, so a failing call never leaves an old session behind. In
// simulation Io() is not even consulted.
HRESULT Halvex::DirectIoSession(io::IIoSession** session) {
  *session = nullptr;
  if (Simulate()) return Reporter().ReportIoError(kNoDirectIoInSimulation);
  *session = Io();
  // A live driver whose session is null is reported as not initialized.
  return *session ? S_OK : Reporter().ReportNotInitialized("");
}

// Every direct I/O member follows one pattern: fetch the session through DirectIoSession, return
// its failure if any, else forward the arguments and return the session's result as is.
HRESULT Halvex::IHalvexSystem_ReadBytes(SAFEARRAY** Val) {
  return RunMember(*this, HX_METHOD(IHalvexSystem, ReadBytes),
                   {{"val", ParamKind::kByteArray, ParamDirection::kOut, Val}}, [&] {
                     io::IIoSession* session = nullptr;
                     HX_RETURN_IF_FAILED(DirectIoSession(&session));
                     return session->ReadBytes(Val);
                   });
}

HRESULT Halvex::IHalvexSystem_ReadString(BSTR* Val) {
  return RunMember(*this, HX_METHOD(IHalvexSystem, ReadString), {Out("val", Val)}, [&] {
    io::IIoSession* session = nullptr;
    HX_RETURN_IF_FAILED(DirectIoSession(&session));
    return session->ReadString(Val);
  });
}

// Unlike the other direct I/O members, this one passes MemberEntry::kInitialized and a second
// parameter list, so the same Buffer pointer is described twice under different names and
// directions.
HRESULT Halvex::IHalvexSystem_WriteBytes(SAFEARRAY* Buffer, LONGLONG* Val) {
  // A missing array would have nothing to write: it is checked (and reported) like a missing
  // in/out value, before the trace, which shows it as "*Buffer".
  return RunMember(*this, HX_METHOD(IHalvexSystem, WriteBytes), MemberEntry::kInitialized,
                   {{"*Buffer", ParamKind::kByteArray, ParamDirection::kIn, Buffer}, Out("val", Val)},
                   {{"Buffer", ParamKind::kByteArray, ParamDirection::kInOut, Buffer}}, [&] {
                     io::IIoSession* session = nullptr;
                     HX_RETURN_IF_FAILED(DirectIoSession(&session));
                     // Buffer and Val go to the session untouched; whatever it reports as written
                     // comes back through Val.
                     return session->WriteBytes(Buffer, Val);
                   });
}

// The BSTR is forwarded as given, so an empty string reaches the session without any check here.
HRESULT Halvex::IHalvexSystem_WriteString(BSTR Data) {
  return RunMember(*this, HX_METHOD(IHalvexSystem, WriteString), {In("Data", Data)}, [&] {
    io::IIoSession* session = nullptr;
    HX_RETURN_IF_FAILED(DirectIoSession(&session));
    return session->WriteString(Data);
  });
}

HRESULT Halvex::IHalvexSystem_get_IOTimeout(LONG* Val) {
  return RunMember(*this, HX_METHOD(IHalvexSystem, get_IOTimeout), {Out("val", Val)}, [&] {
    io::IIoSession* session = nullptr;
    HX_RETURN_IF_FAILED(DirectIoSession(&session));
    // The timeout members read and change the session's own timeout rather than a driver setting.
    // They therefore fail in simulation like the other direct I/O members.
    return session->GetTimeout(Val);
  });
}

HRESULT Halvex::IHalvexSystem_put_IOTimeout(LONG val) {
  return RunMember(*this, HX_METHOD(IHalvexSystem, put_IOTimeout), {In("val", val)}, [&] {
    io::IIoSession* session = nullptr;
    HX_RETURN_IF_FAILED(DirectIoSession(&session));
    // No range check is made here, so the session decides what a zero or negative timeout means.
    return session->SetTimeout(val);
  });
}

// A session without a formatted I/O object answers with a null interface and S_FALSE.
HRESULT Halvex::IHalvexSystem_get_DirectIO(IFormattedIO488** Val) {
  // S_FALSE still counts as success, so a caller testing only with SUCCEEDED must also check Val
  // for null.
  return RunMember(*this, HX_METHOD(IHalvexSystem, get_DirectIO), {Out("val", Val)}, [&] {
    io::IIoSession* session = nullptr;
    HX_RETURN_IF_FAILED(DirectIoSession(&session));
    HX_RETURN_IF_FAILED(session->GetIFormattedIO488Pointer(Val));
    return *Val ? S_OK : S_FALSE;
  });
}

}  // namespace halvx::api
