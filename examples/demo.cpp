// The driver at work: a simulated session, then (when a resource is given) a live one.
//
//   halvx-demo                      simulation only
//   halvx-demo <resource>           also a live session, e.g. TCPIP0::127.0.0.1::5025::SOCKET
#include <cstdio>
#include <string>

#include "halvx/halvx.hpp"

namespace {

using halvx::com::Bstr;

// Renders the result as eight hex digits and, for a failure only, appends the description of the
// thread's current error object; GetErrorInfo hands over a reference, released here, and clears
// that object, so only the first Describe after a failure sees it.
std::string Describe(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  IErrorInfo* info = nullptr;
  if (FAILED(hr) && GetErrorInfo(0, &info) == S_OK && info) {
    Bstr description;
    info->GetDescription(description.Receive());
    text += " " + description.Utf8();
    info->Release();
  }
  return text;
}

// Prints the failure under a label padded to 28 columns and returns success, so calls chained with
// && stop at the first failing step while each failure still gets its own line.
bool Check(const char* what, HRESULT hr) {
  if (FAILED(hr)) std::printf("  %-28s failed: %s\n", what, Describe(hr).c_str());
  return SUCCEEDED(hr);
}

// The member-function pointer lets one routine print any string getter of the identity interface;
// the value is printed only when the getter succeeded, otherwise Check prints the error instead.
void PrintString(const char* label, IIviDriverIdentity* id, HRESULT (IIviDriverIdentity::*get)(BSTR*)) {
  Bstr value;
  if (Check(label, (id->*get)(value.Receive()))) std::printf("  %-28s %s\n", label, value.Utf8().c_str());
}

void PrintOptions(IIviDriverOperation* op) {
  struct Row {
    const char* name;
    HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*);
  };
  // Each boolean option is read on its own, so a getter that fails prints its error and the
  // remaining rows still print.
  const Row rows[] = {{"Cache", &IIviDriverOperation::get_Cache},
                      {"InterchangeCheck", &IIviDriverOperation::get_InterchangeCheck},
                      {"QueryInstrumentStatus", &IIviDriverOperation::get_QueryInstrumentStatus},
                      {"RangeCheck", &IIviDriverOperation::get_RangeCheck},
                      {"RecordCoercions", &IIviDriverOperation::get_RecordCoercions},
                      {"Simulate", &IIviDriverOperation::get_Simulate}};
  for (const Row& row : rows) {
    VARIANT_BOOL v = VARIANT_FALSE;
    if (Check(row.name, (op->*row.get)(&v))) std::printf("  %-28s %s\n", row.name, v ? "true" : "false");
  }
  Bstr setup;
  if (Check("DriverSetup", op->get_DriverSetup(setup.Receive())))
    std::printf("  %-28s %s\n", "DriverSetup", setup.Utf8().c_str());
}

// Returns 1 only when creation, Initialize or Close fails; every other failing call is printed and
// the session goes on.
int RunSession(const char* title, const char* resource, const char* options) {
  std::printf("\n== %s\n  resource: %s\n  options:  %s\n", title, resource, options);
  ComPtr<IIviDriver> driver;
  if (!Check("create",
             HalvexCreateInstance(nullptr, IidOf<IIviDriver>(), reinterpret_cast<void**>(driver.GetAddressOf()))))
    return 1;
  Bstr res(resource), opts(options);
  // Per the IVI Initialize signature: identity query on, reset off, with the option string passed
  // through.
  if (!Check("Initialize", driver->Initialize(res.Get(), VARIANT_TRUE, VARIANT_FALSE, opts.Get()))) return 1;

  ComPtr<IIviDriverIdentity> id;
  ComPtr<IIviDriverOperation> op;
  ComPtr<IIviDriverUtility> util;
  driver->get_Identity(id.GetAddressOf());
  driver->get_DriverOperation(op.GetAddressOf());
  driver->get_Utility(util.GetAddressOf());

  std::printf("-- driver identity\n");
  PrintString("Identifier", id.Get(), &IIviDriverIdentity::get_Identifier);
  PrintString("Description", id.Get(), &IIviDriverIdentity::get_Description);
  PrintString("Vendor", id.Get(), &IIviDriverIdentity::get_Vendor);
  PrintString("Revision", id.Get(), &IIviDriverIdentity::get_Revision);
  PrintString("SupportedInstrumentModels", id.Get(), &IIviDriverIdentity::get_SupportedInstrumentModels);
  std::printf("-- instrument\n");
  PrintString("InstrumentManufacturer", id.Get(), &IIviDriverIdentity::get_InstrumentManufacturer);
  PrintString("InstrumentModel", id.Get(), &IIviDriverIdentity::get_InstrumentModel);
  PrintString("InstrumentFirmwareRevision", id.Get(), &IIviDriverIdentity::get_InstrumentFirmwareRevision);
  std::printf("-- session options\n");
  PrintOptions(op.Get());

  std::printf("-- the output\n");
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  Bstr only("");
  if (Check("QueryInterface", driver->QueryInterface(outputs.GetAddressOf())) &&
      Check("Outputs.Item", outputs->get_Item(only.Get(), channel.GetAddressOf()))) {
    Bstr name;
    if (Check("Outputs.Name", outputs->get_Name(1, name.Receive())))
      std::printf("  %-28s %s\n", "channel", name.Utf8().c_str());
    // The read-back is attempted only after both set points were written, so the printed pair
    // reflects 12.5 V and 1.5 A as the driver stores them.
    if (Check("put_VoltageLevel", channel->put_VoltageLevel(12.5)) &&
        Check("put_CurrentLimit", channel->put_CurrentLimit(1.5))) {
      double volts = 0, amps = 0;
      if (Check("get_VoltageLevel", channel->get_VoltageLevel(&volts)) &&
          Check("get_CurrentLimit", channel->get_CurrentLimit(&amps)))
        std::printf("  %-28s %.3f V, %.3f A\n", "set points read back", volts, amps);
    }
    double current = -1, voltage = -1;
    if (Check("MeasureAll", channel->MeasureAll(&current, &voltage)))
      std::printf("  %-28s %.3f V, %.3f A\n", "measured", voltage, current);
  }
  // result and message are shared by SelfTest and ErrorQuery; each is printed right after its own
  // call.
  LONG result = -1;
  Bstr message;
  if (Check("SelfTest", util->SelfTest(&result, message.Receive())))
    std::printf("  %-28s %ld \"%s\"\n", "SelfTest", static_cast<long>(result), message.Utf8().c_str());
  if (Check("ErrorQuery", util->ErrorQuery(&result, message.Receive())))
    std::printf("  %-28s %ld \"%s\"\n", "ErrorQuery", static_cast<long>(result), message.Utf8().c_str());

  std::printf("-- an error, as a caller sees it\n");
  // The outcome is only printed through Check and never changes the session's return value.
  Check("LockObject", util->LockObject());
  if (!Check("Close", driver->Close())) return 1;
  std::printf("  closed\n");
  return 0;
}

}  // namespace

// The two results are ORed, so the exit status is 1 if either session failed; the live session
// runs only when a resource argument is given.
int main(int argc, char** argv) {
  int rc = RunSession("simulated session", "TCPIP0::192.0.2.1::5025::SOCKET",
                      "Simulate=true, QueryInstrStatus=true, DriverSetup=Model=HLX-150");
  if (argc > 1) rc |= RunSession("live session", argv[1], "QueryInstrStatus=true");
  return rc;
}
