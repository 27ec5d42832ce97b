// hello_cpp: the driver from C++ through its interfaces: create the driver object, initialize,
// set a level and a limit on the output, switch it on and measure.
//
//   hello_cpp                                   a simulated supply
//   hello_cpp TCPIP0::127.0.0.1::5025::SOCKET   a live one (halvx-sim or a real supply)
#include <cstdio>

#include "halvx/halvx.hpp"

namespace {

using halvx::com::Bstr;

// True on success; on failure prints the result and the error description the driver published.
bool Ok(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::string description;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    Bstr text;
    if (SUCCEEDED(info->GetDescription(text.Receive()))) description = text.Utf8();
    info->Release();
  }
  std::fprintf(stderr, "hello_cpp: %s failed: 0x%08X %s\n", what, static_cast<unsigned>(hr), description.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Bstr resource(argc > 1 ? argv[1] : "TCPIP0::192.0.2.1::5025::SOCKET");
  Bstr options(argc > 1 ? "" : "Simulate=true");

  ComPtr<IHalvex> driver;
  if (!Ok(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf())), "create"))
    return 1;
  if (!Ok(driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_TRUE, options.Get()), "Initialize")) return 1;

  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> output;
  Bstr only("");
  bool ok = Ok(driver->QueryInterface(outputs.GetAddressOf()), "Outputs") &&
            Ok(outputs->get_Item(only.Get(), output.GetAddressOf()), "Outputs.Item") &&
            Ok(output->put_VoltageLevel(3.3), "VoltageLevel") && Ok(output->put_CurrentLimit(1.0), "CurrentLimit") &&
            Ok(output->put_Enabled(VARIANT_TRUE), "Enabled");
  double current = 0, voltage = 0;
  if (ok && Ok(output->MeasureAll(&current, &voltage), "MeasureAll"))
    std::printf("output: %.3f V, %.3f A\n", voltage, current);
  else
    ok = false;
  if (output) output->put_Enabled(VARIANT_FALSE);
  return Ok(driver->Close(), "Close") && ok ? 0 : 1;
}
