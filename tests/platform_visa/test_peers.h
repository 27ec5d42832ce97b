// Instruments played by the tests: a TCP peer on 127.0.0.1, helpers for byte streams, and a
// session opener that reports the error information of a failed open.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "halvx/com/com_ptr.h"
#include "platform/visa/visa_com.h"

namespace halvx::visa::testing {

// Listens on 127.0.0.1 (ephemeral port) and runs a script on the first accepted connection in
// its own thread. The destructor waits for the script, which must end by itself (every wait in
// a script is bounded).
class TcpPeer {
 public:
  TcpPeer();
  ~TcpPeer();
  std::uint16_t Port() const { return port_; }
  std::string SocketResource() const;
  void Serve(std::function<void(int fd)> script);

 private:
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Reads up to and including delimiter, waiting at most timeoutMs in total. Empty on EOF/time-out.
std::string ReadUntil(int fd, char delimiter, int timeoutMs = 2000);
void SendAll(int fd, std::string_view data);
// True when fd reports end of file (the peer closed) within timeoutMs.
bool WaitForEof(int fd, int timeoutMs = 2000);

// Opens name through a new resource manager and asks for IMessage.
HRESULT OpenMessage(const std::string& name, ComPtr<IMessage>* message, const std::string& options = "",
                    LONG accessMode = VI_NO_LOCK);

std::string ToString(SAFEARRAY* bytes);
// Reads once with IMessage::Read, returning the status and the text.
HRESULT ReadText(IMessage* message, LONG count, std::string* text);
HRESULT WriteText(IMessage* message, std::string_view text);

// A one-shot event between the test and a peer thread.
class Event {
 public:
  void Set() { promise_.set_value(); }
  bool Wait(int timeoutMs = 2000) {
    return future_.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
};

}  // namespace halvx::visa::testing
