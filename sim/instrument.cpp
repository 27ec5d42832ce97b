// Execution of program messages: each unit's header resolved under the SCPI path rules, looked
// up in the command table and run against the supply, its errors queued.
#include "sim/instrument.h"

#include <chrono>
#include <utility>
#include <vector>

#include "sim/command_table.h"
#include "sim/scpi_parser.h"

namespace halvx::sim {
namespace {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The full header of a unit into `nodes`. A common command stands alone; any other header
// starts at the root after a leading ':' and otherwise at the path the previous unit left,
// and leaves its own path (all but its last node) for the next unit.
void ResolveHeader(const ScpiUnit& unit, std::vector<std::string>& path,
                   std::vector<std::string>& nodes) {
  if (unit.common) {
    nodes = unit.nodes;
    return;
  }
  if (unit.absolute) {
    nodes.clear();
  } else {
    nodes = path;
  }
  nodes.insert(nodes.end(), unit.nodes.begin(), unit.nodes.end());
  path.assign(nodes.begin(), nodes.end() - 1);
}

}  // namespace

Instrument::Instrument(const InstrumentOptions& options) : supply_(options), clock_(SteadySeconds) {
  supply_.RestartActivity(clock_());
}

void Instrument::SetClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
  supply_.RestartActivity(clock_());
}

Instrument::Response Instrument::Execute(std::string_view message) {
  std::lock_guard lock(mutex_);
  supply_.NoteActivity(clock_());
  const CommandTable& table = Commands();
  Response response;
  ScpiParser parser(message);
  std::vector<std::string> path;
  std::vector<std::string> nodes;
  bool anyUnit = false;
  bool allControl = true;
  ScpiUnit unit;
  while (true) {
    try {
      if (!parser.Next(unit)) break;
    } catch (const ScpiException& e) {
      supply_.Status().PushError(e.Code());  // a malformed unit ends the message
      allControl = false;
      break;
    }
    anyUnit = true;
    ResolveHeader(unit, path, nodes);
    const Command* command = table.Find(unit.common, nodes);
    if (command == nullptr || (unit.query ? !command->query : !command->set)) {
      supply_.Status().PushError(ScpiError::kUndefinedHeader);
      allControl = false;
      break;
    }
    if (!command->control) allControl = false;
    Args args(unit);
    try {
      if (unit.query) {
        std::string text = command->query(supply_, args);
        if (response.hasReply) response.text.push_back(';');
        response.text += text;
        response.hasReply = true;
      } else {
        command->set(supply_, args);
      }
    } catch (const ScpiException& e) {
      supply_.Status().PushError(e.Code());
      supply_.UpdateStatus();
      // A command error means the rest of the message cannot be trusted; after an execution
      // error the following units still run.
      if (ClassOf(e.Code()) == ScpiErrorClass::kCommand) break;
      continue;
    }
    supply_.UpdateStatus();
  }
  response.controlOnly = anyUnit && allControl;
  RaiseServiceRequests();
  return response;
}

bool Instrument::IsControlMessage(std::string_view message) {
  static const HeaderPattern kSimulationRoot("SIMulation");
  ScpiParser parser(message);
  std::vector<std::string> path;
  std::vector<std::string> nodes;
  ScpiUnit unit;
  bool any = false;
  try {
    while (parser.Next(unit)) {
      if (unit.common) return false;
      ResolveHeader(unit, path, nodes);
      if (!kSimulationRoot.RootMatches(nodes.front())) return false;
      any = true;
    }
  } catch (const ScpiException&) {
    return false;
  }
  return any;
}

void Instrument::ReportError(ScpiError code) {
  std::lock_guard lock(mutex_);
  supply_.Status().PushError(code);
  RaiseServiceRequests();
}

std::uint8_t Instrument::SerialPoll(bool messageAvailable) {
  std::lock_guard lock(mutex_);
  supply_.NoteActivity(clock_());
  std::uint8_t stb = supply_.Status().SerialPoll(messageAvailable);
  RaiseServiceRequests();
  return stb;
}

void Instrument::SetMessageAvailable(bool available, unsigned source) {
  std::lock_guard lock(mutex_);
  replySources_ = available ? (replySources_ | source) : (replySources_ & ~source);
  const bool any = replySources_ != 0;
  if (supply_.Status().messageAvailable == any) return;
  supply_.Status().messageAvailable = any;
  RaiseServiceRequests();
}

void Instrument::SetServiceRequestListener(ServiceRequestListener listener) {
  std::lock_guard lock(mutex_);
  listeners_.clear();
  if (listener) listeners_.emplace_back(nextListener_++, std::move(listener));
}

int Instrument::AddServiceRequestListener(ServiceRequestListener listener) {
  std::lock_guard lock(mutex_);
  const int token = nextListener_++;
  listeners_.emplace_back(token, std::move(listener));
  return token;
}

void Instrument::RemoveServiceRequestListener(int token) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [token](const auto& l) { return l.first == token; });
}

void Instrument::RaiseServiceRequests() {
  StatusSystem& status = supply_.Status();
  status.UpdateServiceRequest();
  std::uint32_t n = status.TakeRaisedRequests();
  if (n == 0 || listeners_.empty()) return;
  using namespace status_bits;
  // What a serial poll would read now: RQS in bit 6 instead of MSS.
  auto stb =
      static_cast<std::uint8_t>(status.StatusByte(status.messageAvailable) & ~kStbMasterSummary);
  if (status.RequestPending()) stb |= kStbMasterSummary;
  for (; n > 0; --n) {
    for (const auto& [token, listener] : listeners_) listener(stb);
  }
}

void Instrument::BusTrigger() {
  std::lock_guard lock(mutex_);
  supply_.NoteActivity(clock_());
  try {
    supply_.Trigger();
  } catch (const ScpiException& e) {
    supply_.Status().PushError(e.Code());
  }
  supply_.UpdateStatus();
  RaiseServiceRequests();
}

void Instrument::PowerCycle() {
  std::lock_guard lock(mutex_);
  supply_.NoteActivity(clock_());
  supply_.PowerCycle();
  supply_.UpdateStatus();
  RaiseServiceRequests();
}

}  // namespace halvx::sim
