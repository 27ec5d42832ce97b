// Name resolution and a connect() that together stay within the open time-out.
#include "platform/visa/net_connect.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

// One asynchronous lookup. The C library's resolver thread writes into it until the lookup ends,
// so it lives on the heap and is freed only once the library is done with it.
struct Lookup {
  std::string host;
  std::string service;
  addrinfo hints{};
  gaicb request{};

  ~Lookup() {
    if (request.ar_result) ::freeaddrinfo(request.ar_result);
  }
};

// Lookups abandoned at their deadline that the resolver could not cancel (it was already asking
// a server). Each is freed by the first ConnectTcp after it ended, so they never pile up.
std::mutex g_abandonedMutex;
std::vector<std::unique_ptr<Lookup>>& Abandoned() {
  static auto* abandoned = new std::vector<std::unique_ptr<Lookup>>();  // reachable to the end
  return *abandoned;
}

void Abandon(std::unique_ptr<Lookup> lookup) {
  std::lock_guard guard(g_abandonedMutex);
  Abandoned().push_back(std::move(lookup));
}

void FreeEndedLookups() {
  std::lock_guard guard(g_abandonedMutex);
  auto& list = Abandoned();
  std::erase_if(list, [](const std::unique_ptr<Lookup>& l) { return ::gai_error(&l->request) != EAI_INPROGRESS; });
}

// The C library's asynchronous lookup starts threads that ThreadSanitizer cannot follow (a
// ThreadSanitizer build crashes in it), so such a build looks names up the blocking way: the
// open's time-out then bounds only the connect.
#if defined(__SANITIZE_THREAD__)
constexpr bool kAsyncLookup = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kAsyncLookup = false;
#else
constexpr bool kAsyncLookup = true;
#endif
#else
constexpr bool kAsyncLookup = true;
#endif

addrinfo Hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  return hints;
}

// Resolves host within the deadline. A numeric address needs no lookup and no thread.
[[nodiscard]] HRESULT Resolve(const std::string& host, const std::string& service, const Deadline& deadline,
                              LONG timeoutMs, addrinfo** found, std::string* detail) {
  *found = nullptr;
  const addrinfo numeric = Hints(AI_NUMERICHOST);
  if (::getaddrinfo(host.c_str(), service.c_str(), &numeric, found) == 0) return S_OK;

  if (!kAsyncLookup) {
    const addrinfo hints = Hints(0);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, found);
    if (rc == 0) return S_OK;
    if (detail) *detail = "host '" + host + "' not found: " + ::gai_strerror(rc);
    return VI_ERROR_RSRC_NFOUND;
  }
  FreeEndedLookups();
  auto lookup = std::make_unique<Lookup>();
  lookup->host = host;
  lookup->service = service;
  lookup->hints = Hints(0);
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  int rc = ::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
  if (rc != 0) {
    if (detail) *detail = "host '" + host + "' not found: " + ::gai_strerror(rc);
    return VI_ERROR_RSRC_NFOUND;
  }
  for (;;) {
    rc = ::gai_error(&lookup->request);
    if (rc != EAI_INPROGRESS) break;
    if (!deadline.Infinite() && deadline.Expired()) break;
    const gaicb* const waiting[] = {&lookup->request};
    timespec left{};
    const int ms = deadline.PollMs();
    left.tv_sec = ms / 1000;
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::gai_suspend(waiting, 1, deadline.Infinite() ? nullptr : &left);  // the loop reads the outcome
  }
  if (rc == EAI_INPROGRESS) {
    // Not answered in time: cancel, or leave the lookup to end by itself and free it later.
    if (::gai_cancel(&lookup->request) != EAI_CANCELED && ::gai_error(&lookup->request) == EAI_INPROGRESS)
      Abandon(std::move(lookup));
    if (detail) *detail = "host '" + host + "' was not resolved within " + std::to_string(timeoutMs) + " ms";
    return VI_ERROR_TMO;
  }
  if (rc != 0) {
    if (detail) *detail = "host '" + host + "' not found: " + ::gai_strerror(rc);
    return VI_ERROR_RSRC_NFOUND;
  }
  *found = lookup->request.ar_result;
  lookup->request.ar_result = nullptr;  // handed to the caller
  return S_OK;
}

// A host that never answered within the time-out is a time-out; a host that said no (refused,
// unreachable) or a local refusal is "not found" or "no permission", as VISA reports them.
[[nodiscard]] HRESULT ConnectFailure(int err) {
  if (err == ETIMEDOUT) return VI_ERROR_TMO;
  if (err == EACCES || err == EPERM) return VI_ERROR_NPERMISSION;
  return VI_ERROR_RSRC_NFOUND;
}

}  // namespace

HRESULT ConnectTcp(const std::string& host, std::uint16_t port, LONG timeoutMs, int* fd, std::string* detail) {
  *fd = -1;
  // One deadline for the lookup and every connection attempt.
  const Deadline deadline(timeoutMs);
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  HX_RETURN_IF_FAILED(Resolve(host, service, deadline, timeoutMs, &found, detail));
  std::string why = "no address";
  int lastError = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      why = std::strerror(errno);
      continue;
    }
    int err = 0;
    if (::connect(s, a->ai_addr, a->ai_addrlen) < 0) {
      err = errno;
      if (err == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int r;
        do r = ::poll(&p, 1, deadline.PollMs());
        while (r < 0 && errno == EINTR);
        socklen_t len = sizeof err;
        if (r == 0)
          err = ETIMEDOUT;
        else if (r < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
          err = errno;
      }
    }
    if (err == 0) {
      const int one = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::freeaddrinfo(found);
      *fd = s;
      return S_OK;
    }
    lastError = err;
    why = err == ETIMEDOUT && deadline.Expired() ? "no answer within " + std::to_string(timeoutMs) + " ms"
                                                 : std::string(std::strerror(err));
    ::close(s);
    if (deadline.Expired()) break;
  }
  ::freeaddrinfo(found);
  if (detail) *detail = "cannot connect to " + host + ":" + service + ": " + why;
  return ConnectFailure(lastError);
}

}  // namespace halvx::visa
