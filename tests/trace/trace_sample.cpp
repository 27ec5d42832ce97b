// Writes the trace of a short live session (over the scripted I/O session) to the file named on
// the command line: identity, direct I/O with strings and byte arrays, output channels, and
// calls that fail. The render test turns it into HTML with the stylesheet.
#include <cstdio>
#include <memory>
#include <string>

#include "api/halvex.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/safearray.h"
#include "support/fake_io_session.h"

// Exits 2 on bad usage, 1 when creating the driver, Initialize or Close fails, and 0 otherwise;
// results of the other calls are ignored, since calls that fail belong in the trace.
int main(int argc, char** argv) {
  using namespace halvx;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TRACE.xml\n", argv[0]);
    return 2;
  }
  using HalvexObject = com::ComObject<api::Halvex>;
  HalvexObject* object = nullptr;
  if (FAILED(HalvexObject::Create(&object))) return 1;
  ComPtr<HalvexObject> driver;
  driver.Attach(object);
  // One script is shared by every session the opener creates and answers the queries the session
  // sends.
  auto script = std::make_shared<testing::FakeIoSession::Script>();
  script->Reply("*IDN?", "Tarnell,HLX-140,SN0001,2.3.1\n");
  script->Reply("*ESR?", "0\n");
  script->Reply("MEAS:VOLT?", "12.4987\n");
  script->Reply("SYST:ERR?", "0,\"No error\"\n");
  // The resource text is ignored, so Initialize talks to the scripted session rather than the
  // address below.
  driver->SetIoSessionOpener([script](std::string_view, std::unique_ptr<io::IIoSession>* out) {
    *out = std::make_unique<testing::FakeIoSession>(script);
    return S_OK;
  });

  IHalvex* halvex = driver.Get();
  IIviDriver* iviDriver = halvex;
  // Arrays are traced with at most 8 elements, and the trace file name comes from the command
  // line.
  const std::string options = std::string(
                                  "Simulate=false, DriverSetup=Trace=true, TraceArray=true, TraceArraySizeMax=8, "
                                  "TraceSaveInterval=0, TraceName=") +
                              argv[1];
  com::Bstr resource("TCPIP0::127.0.0.1::5025::SOCKET"), optionText(options);
  if (FAILED(iviDriver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, optionText.Get()))) return 1;

  IIviDriverIdentity* identity = driver.Get();
  com::Bstr text;
  identity->get_InstrumentModel(text.Receive());
  identity->get_InstrumentFirmwareRevision(text.Receive());

  ComPtr<IHalvexSystem> system;
  halvex->get_System(system.GetAddressOf());
  com::Bstr query("MEAS:VOLT?");
  system->WriteString(query.Get());
  system->ReadString(text.Receive());
  // The quotes and angle brackets are characters that XML reserves.
  com::Bstr quoted("DISP:TEXT \"<Ready>\"");
  system->WriteString(quoted.Get());
  // "SYST:ERR?\n  " is 12 characters, so the loop copies all of them without the terminating null;
  // 12 is more than TraceArraySizeMax of 8.
  com::SafeArray bytes(VT_UI1, 12);
  {
    com::SafeArrayData<BYTE> data(bytes.Get());
    const char command[] = "SYST:ERR?\n  ";
    for (std::size_t i = 0; i < data.Size(); ++i) data[i] = static_cast<BYTE>(command[i]);
  }
  LONGLONG written = 0;
  system->WriteBytes(bytes.Get(), &written);
  com::SafeArray reply;
  system->ReadBytes(reply.Receive());
  LONG timeout = 0;
  system->get_IOTimeout(&timeout);
  system->put_IOTimeout(5000);

  ComPtr<IHalvexOutputs> outputs;
  halvex->get_Outputs(outputs.GetAddressOf());
  LONG count = 0;
  outputs->get_Count(&count);
  com::Bstr name("OutputChannel1"), wrong("OutputChannel7");
  ComPtr<IHalvexOutputChannel> channel;
  // The name that does not exist gives a failing call; the next lookup then sets the channel.
  outputs->get_Item(wrong.Get(), channel.GetAddressOf());
  outputs->get_Item(name.Get(), channel.GetAddressOf());
  if (channel) {
    double level = 0;
    channel->put_VoltageLevel(12.5);
    channel->get_VoltageLevel(&level);
  }
  VARIANT_BOOL initialized = VARIANT_FALSE;
  iviDriver->get_Initialized(&initialized);
  return FAILED(iviDriver->Close()) ? 1 : 0;
}
