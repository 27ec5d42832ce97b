// `halvx discover`: instruments on the local networks (VXI-11 broadcast, mDNS), listed, or one of
// them stored as a logical name of the configuration store (--add).
#include <string>
#include <vector>

#include "commands.h"
#include "halvx/extensions.h"

namespace halvx::cli {
namespace {

// One instrument as the discovery result described it, copied out so that the result can be freed;
// RunDiscover fills it by brace initialization in declaration order, so the order of these fields
// must match the order of the Field calls there.
struct Found {
  std::string manufacturer, model, serialNumber, firmware, host, resource, vxi11, socket, hislip, methods;
};

// A text field of the result, by the buffer rule: asked for its size first.
std::string Field(hvx_discovery result, ViInt32 index, ViInt32 field) {
  // The first call, with size 0 and no buffer, returns the size the text needs including its
  // terminating null; for a three-character text that is 4, so the buffer gets 4 bytes and the
  // resize drops the null to leave 3. A failing or empty field yields "".
  const ViStatus needed = hvx_discovery_get(result, index, field, 0, nullptr);
  if (needed <= 0) return "";
  std::string text(static_cast<std::size_t>(needed), '\0');
  if (hvx_discovery_get(result, index, field, needed, text.data()) != VI_SUCCESS) return "";
  text.resize(static_cast<std::size_t>(needed) - 1);
  return text;
}

std::string Notes(hvx_discovery result) {
  const ViStatus needed = hvx_discovery_notes(result, 0, nullptr);
  if (needed <= 0) return "";
  std::string text(static_cast<std::size_t>(needed), '\0');
  if (hvx_discovery_notes(result, needed, text.data()) != VI_SUCCESS) return "";
  text.resize(static_cast<std::size_t>(needed) - 1);
  return text;
}

// The calling thread's last error (no session exists yet), read by the same two-call buffer rule;
// its status code is not used.
std::string ThreadError() {
  ViStatus code = 0;
  const ViStatus needed = halvx_GetError(VI_NULL, &code, 0, nullptr);
  if (needed <= 0) return "";
  std::string text(static_cast<std::size_t>(needed), '\0');
  if (halvx_GetError(VI_NULL, &code, needed, text.data()) != VI_SUCCESS) return "";
  text.resize(static_cast<std::size_t>(needed) - 1);
  return text;
}

// One line per instrument, numbered as --pick takes them.
std::string Listing(const std::vector<Found>& found) {
  // Each entry is numbered from 1, the numbers --pick accepts.
  std::string text;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found& f = found[i];
    text += "  " + std::to_string(i + 1) + ": " +
            (f.model.empty() ? "(unidentified)" : f.manufacturer + " " + f.model) +
            (f.serialNumber.empty() ? "" : " " + f.serialNumber) + "  " + f.resource + "\n";
  }
  return text;
}

}  // namespace

int RunDiscover(Context& context, const DiscoverArgs& args) {
  // Any method other than "vxi11" or "mdns" sets no method bit; only the loopback flag may then be
  // set.
  ViInt32 flags = args.loopback ? HVX_DISCOVER_LOOPBACK : 0;
  if (args.method == "vxi11") flags |= HVX_DISCOVER_VXI11;
  if (args.method == "mdns") flags |= HVX_DISCOVER_MDNS;
  hvx_discovery result = 0;
  const ViStatus status = hvx_discover(args.timeoutMs, flags, &result);
  if (status != VI_SUCCESS) {
    // The status goes to Fail so that the JSON error carries it; discovery failures exit with
    // kExitFailure, not kExitDriver.
    context.Fail("discovery", "discovery failed: " + ThreadError(), status);
    return kExitFailure;
  }
  ViInt32 count = 0;
  (void)hvx_discovery_count(result, &count);  // a live result: cannot fail
  std::vector<Found> found;
  for (ViInt32 i = 0; i < count; ++i) {
    // Every field of every index is copied here, because the result is freed before anything is
    // printed or stored.
    found.push_back(Found{Field(result, i, HVX_DISCOVERY_MANUFACTURER), Field(result, i, HVX_DISCOVERY_MODEL),
                          Field(result, i, HVX_DISCOVERY_SERIAL_NUMBER), Field(result, i, HVX_DISCOVERY_FIRMWARE),
                          Field(result, i, HVX_DISCOVERY_HOST), Field(result, i, HVX_DISCOVERY_RESOURCE),
                          Field(result, i, HVX_DISCOVERY_RESOURCE_VXI11),
                          Field(result, i, HVX_DISCOVERY_RESOURCE_SOCKET),
                          Field(result, i, HVX_DISCOVERY_RESOURCE_HISLIP), Field(result, i, HVX_DISCOVERY_METHODS)});
  }
  // Read before the free below, which ends the result's life.
  const std::string notes = Notes(result);
  (void)hvx_discovery_free(result);  // ours, freed once

  if (!args.addName.empty()) {
    if (found.empty()) {
      context.Fail("discovery", "nothing was found within " + std::to_string(args.timeoutMs) + " ms; nothing added" +
                                    (notes.empty() ? "" : " (" + notes + ")"));
      return kExitFailure;
    }
    // For example, --pick 3 with two instruments found is a usage error, and the message lists the
    // two to choose from.
    if (args.pick > static_cast<int>(found.size())) {
      context.Fail("usage error", "--pick " + std::to_string(args.pick) + ": only " + std::to_string(found.size()) +
                                      " found:\n" + Listing(found));
      return kExitUsage;
    }
    // A pick of 0 means none was given: that is accepted only when exactly one instrument was
    // found, since the empty case already returned.
    if (args.pick == 0 && found.size() > 1) {
      context.Fail("usage error",
                   std::to_string(found.size()) + " instruments found; choose one with --pick N:\n" + Listing(found));
      return kExitUsage;
    }
    // --pick is 1-based, so --pick 2 takes found[1]; with no pick the single instrument at index 0
    // is taken.
    const Found& chosen = found[static_cast<std::size_t>(args.pick == 0 ? 0 : args.pick - 1)];
    ConfigAddArgs add;
    add.name = args.addName;
    add.resource = chosen.resource;
    // Without a description of the user's, an identified instrument is described by its
    // manufacturer, model and serial number.
    add.description = args.description.empty() && !chosen.model.empty()
                          ? chosen.manufacturer + " " + chosen.model + " " + chosen.serialNumber
                          : args.description;
    // Storing goes through the same path as `halvx config add`, and its exit code becomes the
    // command's.
    return RunConfigAdd(context, add);
  }

  std::vector<Value> instruments;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found& f = found[i];
    instruments.push_back(Record()
                              .Add("index", static_cast<int>(i + 1))
                              .Add("manufacturer", f.manufacturer)
                              .Add("model", f.model)
                              .Add("serial_number", f.serialNumber)
                              .Add("firmware", f.firmware)
                              .Add("host", f.host)
                              .Add("resource", f.resource)
                              .Add("vxi11", f.vxi11)
                              .Add("socket", f.socket)
                              .Add("hislip", f.hislip)
                              .Add("found_by", f.methods));
  }
  std::vector<Value> noteLines;
  // The notes become one entry per line: "a\nb\n" gives "a" and "b", with no empty last entry, and
  // empty notes give an empty list.
  for (std::size_t start = 0; start < notes.size();) {
    std::size_t end = notes.find('\n', start);
    if (end == std::string::npos) end = notes.size();
    noteLines.emplace_back(notes.substr(start, end - start));
    start = end + 1;
  }
  context.Print(
      Record().Add("found", static_cast<int>(found.size())).Add("instruments", instruments).Add("notes", noteLines));
  return kExitOk;
}

}  // namespace halvx::cli
