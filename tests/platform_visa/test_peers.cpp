// The TCP peer thread, byte-stream helpers and session helpers of the transport tests.
#include "test_peers.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "halvx/com/bstr.h"
#include "halvx/com/safearray.h"

namespace halvx::visa::testing {

TcpPeer::TcpPeer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port is left at 0, so bind picks an ephemeral port on loopback. getsockname below reads it
  // back in network order.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listenFd_, 4);
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

// The serving thread polls and accepts on listenFd_, so the socket is closed only after that
// thread has been joined.
TcpPeer::~TcpPeer() {
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
}

std::string TcpPeer::SocketResource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

void TcpPeer::Serve(std::function<void(int fd)> script) {
  thread_ = std::thread([this, script = std::move(script)] {
    pollfd p{listenFd_, POLLIN, 0};
    // If no client connects within 5000 ms, the thread ends without running the script. The
    // destructor's join therefore cannot wait on a client that never came.
    if (::poll(&p, 1, 5000) != 1) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The peer closes the accepted descriptor when the script returns. Tests that expect a
    // disconnect rely on this.
    script(fd);
    ::close(fd);
  });
}

// Reads one byte per read, so nothing after the delimiter is taken from the socket. Each poll
// waits only for what is left of the total budget. On time-out, end of file or error, any partial
// text is dropped and an empty string returned.
std::string ReadUntil(int fd, char delimiter, int timeoutMs) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (::poll(&p, 1, static_cast<int>(left > 0 ? left : 0)) != 1) break;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    out += c;
    if (c == delimiter) return out;
  }
  return {};
}

void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // Loops over partial writes. A zero or failed write ends the loop silently.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool WaitForEof(int fd, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Polls in 50 ms steps until the deadline. Any data bytes read meanwhile are discarded, and a
    // read of 0 or less counts as end of file.
    if (::poll(&p, 1, 50) != 1) continue;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return true;
  }
  return false;
}

HRESULT OpenMessage(const std::string& name, ComPtr<IMessage>* message, const std::string& options, LONG accessMode) {
  ComPtr<IResourceManager> manager;
  HX_RETURN_IF_FAILED(CreateResourceManager(manager.GetAddressOf()));
  com::Bstr bname(name), boptions(options);
  ComPtr<IVisaSession> session;
  // Each call uses a new resource manager, with an open time-out of 2000 ms.
  HX_RETURN_IF_FAILED(manager->Open(bname.Get(), accessMode, 2000, boptions.Get(), session.GetAddressOf()));
  return session.As(message);
}

std::string ToString(SAFEARRAY* bytes) {
  if (!bytes) return {};
  // A null array gives an empty string. Otherwise pvData is taken as characters, with the element
  // count as length.
  return std::string(static_cast<const char*>(bytes->pvData), SafeArrayGetElementCount(bytes));
}

HRESULT ReadText(IMessage* message, LONG count, std::string* text) {
  com::SafeArray bytes;
  const HRESULT hr = message->Read(count, bytes.Receive());
  *text = ToString(bytes.Get());
  return hr;
}

HRESULT WriteText(IMessage* message, std::string_view text) {
  com::Bstr b(text);
  LONG written = 0;
  // The text goes through WriteString as a BSTR, and the written count is not passed back.
  return message->WriteString(b.Get(), &written);
}

}  // namespace halvx::visa::testing
