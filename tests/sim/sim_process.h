// Test helpers: a real halvx-sim process (started, waited for by its READY lines, stopped or
// killed whatever happens) and a line-oriented TCP client with time-outs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvx::sim::test {

// The emulator built next to the tests.
const char* SimPath();

class SimProcess {
 public:
  // Starts halvx-sim with `args` and waits (up to 20 s) until a READY line has come for every
  // transport in `expect` ("socket", "vxi11", "serial", "portmapper"), or the process ended.
  SimProcess(std::vector<std::string> args, std::vector<std::string> expect = {"socket"});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool Ready() const { return ready_; }
  // What the READY line named: "127.0.0.1:4321", "/dev/pts/3".
  std::string Where(const std::string& transport) const;
  std::uint16_t Port(const std::string& transport) const;
  bool Has(const std::string& transport) const { return readyLines_.count(transport) != 0; }
  // Sends `signal` and waits (up to `timeoutMs`) for the exit; the exit status, or -1 when it
  // had to be killed. Later calls return the same status.
  int Stop(int signal = 15, int timeoutMs = 10000);
  pid_t Pid() const { return pid_; }
  // Everything read from standard output so far.
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool ready_ = false;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
  std::map<std::string, std::string> readyLines_;
};

// Runs a program to completion, killed after `timeoutMs`: exit status (-1 when it did not exit)
// and standard output.
std::pair<int, std::string> RunToEnd(const std::string& program,
                                     const std::vector<std::string>& args, int timeoutMs);
// halvx-sim to completion (for --help and bad options).
std::pair<int, std::string> RunSimToEnd(const std::vector<std::string>& args);
// The first of `paths` that is an executable file, or "".
std::string FindProgram(std::initializer_list<const char*> paths);

// An rpcbind of the test's own in the foreground, killed (by its pid) when the test ends. It
// takes port 111 of every address of the network namespace and /run/rpcbind.sock: start it only
// where neither is anyone else's.
class OwnRpcbind {
 public:
  OwnRpcbind();
  ~OwnRpcbind();
  OwnRpcbind(const OwnRpcbind&) = delete;
  OwnRpcbind& operator=(const OwnRpcbind&) = delete;
  // It answers on 127.0.0.1:111.
  bool Running() const;
  // Where it is installed; empty when it is not.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

class LineClient {
 public:
  explicit LineClient(std::uint16_t port);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& message);  // adds the newline
  bool SendRaw(const std::string& bytes);
  // One line without its newline, or nullopt after `timeoutMs` or at end of stream.
  std::optional<std::string> ReadLine(int timeoutMs = 5000);
  std::optional<std::string> Query(const std::string& message, int timeoutMs = 5000);
  // Whatever arrives within `timeoutMs` (no framing).
  std::string ReadAvailable(int timeoutMs);
  // Waits (up to `timeoutMs`) for at least `n` bytes, then 100 ms more for anything that
  // follows, and returns all of it.
  std::string ReadAtLeast(std::size_t n, int timeoutMs);
  // True when the server closes the connection within `timeoutMs`.
  bool ClosedByPeer(int timeoutMs);

 private:
  int fd_ = -1;
  std::string pending_;
  bool eof_ = false;
};

}  // namespace halvx::sim::test
