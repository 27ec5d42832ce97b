// Pseudo-terminal transport of the emulator.
#include "sim/serial_server.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sim/stream_session.h"

namespace halvx::sim {

// Each failure goes through the lambda, which writes the failed step and the errno text into
// `error` when it is given and closes both descriptors, so a failed Start leaves nothing open and
// no thread running.
bool SerialServer::Start(const std::string& link, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    CloseFd(masterFd_);
    CloseFd(slaveFd_);
    return false;
  };
  masterFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (masterFd_ < 0) return fail("posix_openpt");
  if (grantpt(masterFd_) != 0) return fail("grantpt");
  if (unlockpt(masterFd_) != 0) return fail("unlockpt");
  char name[128];
  if (ptsname_r(masterFd_, name, sizeof name) != 0) return fail("ptsname");
  slavePath_ = name;
  // The emulator keeps its own slave descriptor for the whole run, so reads on the master do not
  // fail when a client closes the device.
  slaveFd_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveFd_ < 0) return fail("open slave");
  termios tio;
  if (tcgetattr(slaveFd_, &tio) != 0) return fail("tcgetattr");
  cfmakeraw(&tio);  // no echo, no line editing: bytes pass as they are
  // Raw mode plus CLOCAL and CREAD lets the device be used without modem control lines; the 9600
  // baud setting only fills the termios fields, since nothing here paces the bytes.
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  if (tcsetattr(slaveFd_, TCSANOW, &tio) != 0) return fail("tcsetattr");
  if (!link.empty()) {
    // A file already at the link path is removed first, because symlink fails when the name
    // exists; link_ is recorded only after success, so Join removes only a link this server made.
    unlink(link.c_str());
    if (symlink(name, link.c_str()) != 0) return fail("symlink");
    link_ = link;
  }
  // The thread is started last, so the only thread a Start can leave behind is one that has a
  // working pty.
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void SerialServer::Join() {
  // The reader thread is joined before the descriptors close, because Loop reads masterFd_ and
  // writes to it through the session's sender.
  if (thread_.joinable()) thread_.join();
  CloseFd(slaveFd_);
  CloseFd(masterFd_);
  if (!link_.empty()) {
    unlink(link_.c_str());
    link_.clear();
  }
}

void SerialServer::Loop() {
  // A pty cannot be disconnected without removing the device: the disconnect fault ends only
  // the current session's buffered input here.
  auto session = std::make_unique<StreamSession>(
      instrument_, stop_, log_, "serial",
      [this](std::string_view bytes) { return SendAll(masterFd_, bytes, stop_, false); });
  char buf[4096];
  while (true) {
    // With a timeout of -1 this blocks until input arrives, the stop signal fires or the wait
    // fails; only the last two end the loop.
    WaitResult w = WaitReadable(masterFd_, -1, stop_);
    if (w == WaitResult::kStopped || w == WaitResult::kError) break;
    ssize_t n = read(masterFd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0 && errno == EIO) {  // no slave open: cannot happen while we hold one, but wait
      if (!SleepUnlessStopped(50, stop_)) break;
      continue;
    }
    if (n <= 0) break;
    // A false Feed without a stop comes from a disconnect fault or a failed send; a new session
    // replaces the old one, so its buffered partial input, discard flag and reply count start
    // afresh.
    if (!session->Feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
      if (stop_.Triggered()) break;
      log_.Traffic("serial", "--", "session reset (disconnect fault)");
      session = std::make_unique<StreamSession>(
          instrument_, stop_, log_, "serial",
          [this](std::string_view bytes) { return SendAll(masterFd_, bytes, stop_, false); });
    }
  }
}

}  // namespace halvx::sim
