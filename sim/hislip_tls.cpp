// OpenSSL server context and TLS sessions over a HiSLIP channel's socket. The socket is read
// through a BIO of our own that first hands over the bytes the plain reader had buffered.
#include "sim/hislip_tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace halvx::sim {
namespace {

// The BIO's state: the socket, and what was read of it before TLS began.
struct SocketSource {
  // The socket descriptor, the bytes the plain reader had already taken off it, and how many of
  // those OpenSSL has consumed so far.
  int fd = -1;
  std::string early;
  std::size_t used = 0;
};

int SourceRead(BIO* bio, char* out, int size) {
  auto* s = static_cast<SocketSource*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (size <= 0) return 0;
  // Buffered bytes are handed over before any recv, so a ClientHello that the plain reader already
  // pulled in is not lost.
  if (s->used < s->early.size()) {
    std::size_t n = std::min(s->early.size() - s->used, static_cast<std::size_t>(size));
    std::memcpy(out, s->early.data() + s->used, n);
    s->used += n;
    // Swapping with an empty string frees the buffer's memory, not only its contents.
    if (s->used == s->early.size()) std::string().swap(s->early);  // the rest comes from the socket
    return static_cast<int>(n);
  }
  // Only what is asked for: OpenSSL asks record by record, so nothing past a close_notify is
  // taken from the socket.
  while (true) {
    ssize_t n = recv(s->fd, out, static_cast<std::size_t>(size), 0);
    // A return of 0 passes the peer's orderly close on to OpenSSL as end of input.
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    // The retry flag is what makes SSL_get_error report WANT_READ, so that Accept and Close wait
    // with poll instead of failing.
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
    return -1;
  }
}

int SourceWrite(BIO* bio, const char* data, int size) {
  auto* s = static_cast<SocketSource*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  while (true) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
    ssize_t n = send(s->fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return -1;
  }
}

// Flush succeeds because writes go straight to the socket; every other control command is answered
// as not supported.
long SourceCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int SourceCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// The BIO owns its SocketSource, so the source is deleted when the SSL frees the BIO in ~TlsLayer.
int SourceDestroy(BIO* bio) {
  delete static_cast<SocketSource*>(BIO_get_data(bio));
  BIO_set_data(bio, nullptr);
  return 1;
}

const BIO_METHOD* SourceMethod() {
  // Built once, with thread-safe static initialisation, and never freed; every BIO shares it.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "hislip socket");
    BIO_meth_set_read(m, SourceRead);
    BIO_meth_set_write(m, SourceWrite);
    BIO_meth_set_ctrl(m, SourceCtrl);
    BIO_meth_set_create(m, SourceCreate);
    BIO_meth_set_destroy(m, SourceDestroy);
    return m;
  }();
  return method;
}

// Only the first queued error goes into the text; the rest are cleared so that stale entries do
// not confuse later SSL_get_error calls on this thread.
std::string OpenSslError(const char* what) {
  std::string text = what;
  unsigned long e = ERR_get_error();
  if (e != 0) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

// Waits for the socket as OpenSSL asked; false on stop, time-out or a broken socket.
bool WaitFor(int fd, int sslError, const StopSignal& stop,
             std::chrono::steady_clock::time_point deadline) {
  // The remaining time is rounded down to milliseconds, so 0.7 ms left counts as 0 and gives
  // false.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - std::chrono::steady_clock::now())
                  .count();
  if (left <= 0 || stop.Triggered()) return false;
  short events = sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
  pollfd fds[2] = {{fd, events, 0}, {stop.Fd(), POLLIN, 0}};
  // A poll that times out leaves both revents at 0 and returns true; the caller's next SSL call
  // then fails again and this check finds the deadline passed. EINTR also returns true so the
  // caller retries.
  int n = poll(fds, 2, static_cast<int>(left));
  if (n < 0) return errno == EINTR;
  // A readable stop descriptor or a descriptor that is not open gives false; POLLHUP and POLLERR
  // return true and leave the error to the next SSL call.
  return fds[1].revents == 0 && (fds[0].revents & POLLNVAL) == 0;
}

}  // namespace

std::unique_ptr<TlsContext> TlsContext::Load(const std::string& certFile,
                                             const std::string& keyFile, std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) {
    *error = OpenSslError("TLS context");
    return nullptr;
  }
  // Requires TLS 1.2 at least and refuses renegotiation; the moving-buffer mode lets a write that
  // asked to be retried resume from a buffer at a different address.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1) {
    *error = OpenSslError(("certificate " + certFile).c_str());
  } else if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    *error = OpenSslError(("private key " + keyFile).c_str());
  } else if (SSL_CTX_check_private_key(ctx) != 1) {
    *error = OpenSslError("the private key does not belong to the certificate");
  } else {
    return std::unique_ptr<TlsContext>(new TlsContext(ctx));
  }
  // Every failed step frees the context here; on success the TlsContext owns it and frees it in
  // its destructor.
  SSL_CTX_free(ctx);
  return nullptr;
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

std::unique_ptr<TlsLayer> TlsLayer::Accept(const TlsContext& context, int fd, std::string early,
                                           const StopSignal& stop, int timeoutMs,
                                           std::string* error) {
  SSL* ssl = SSL_new(context.Get());
  // No BIO is made unless SSL_new worked, so both failures share one path, which frees whatever
  // was created.
  BIO* bio = ssl ? BIO_new(SourceMethod()) : nullptr;
  if (bio == nullptr) {
    *error = OpenSslError("TLS session");
    if (ssl) SSL_free(ssl);
    return nullptr;
  }
  auto* source = new SocketSource;
  source->fd = fd;
  source->early = std::move(early);
  BIO_set_data(bio, source);
  SSL_set_bio(ssl, bio, bio);  // the SSL owns the BIO from here
  // The layer is made before the handshake so that any failed return frees the SSL, and with it
  // the BIO and its source.
  std::unique_ptr<TlsLayer> layer(new TlsLayer(ssl, fd));
  // One deadline covers the whole handshake, not each wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int r = SSL_accept(ssl);
    if (r == 1) return layer;
    int e = SSL_get_error(ssl, r);
    // A failed wait is reported as a time-out; any other error is reported with OpenSSL's reason.
    if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && WaitFor(fd, e, stop, deadline)) {
      continue;
    }
    *error = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE
                 ? std::string("TLS handshake: no answer in time")
                 : OpenSslError("TLS handshake");
    return nullptr;
  }
}

TlsLayer::~TlsLayer() { SSL_free(ssl_); }

TlsLayer::Io TlsLayer::Read(char* out, std::size_t size, std::size_t& done) {
  done = 0;
  if (SSL_read_ex(ssl_, out, size, &done) == 1) return Io::kDone;
  // SSL_ERROR_ZERO_RETURN means the peer sent close_notify; any other error is cleared from the
  // queue so that it does not spill into later calls.
  switch (SSL_get_error(ssl_, 0)) {
    case SSL_ERROR_WANT_READ: return Io::kWantRead;
    case SSL_ERROR_WANT_WRITE: return Io::kWantWrite;
    case SSL_ERROR_ZERO_RETURN: return Io::kClosed;
    default: ERR_clear_error(); return Io::kError;
  }
}

TlsLayer::Io TlsLayer::Write(const char* data, std::size_t size, std::size_t& done) {
  done = 0;
  if (SSL_write_ex(ssl_, data, size, &done) == 1) return Io::kDone;
  switch (SSL_get_error(ssl_, 0)) {
    case SSL_ERROR_WANT_READ: return Io::kWantRead;
    case SSL_ERROR_WANT_WRITE: return Io::kWantWrite;
    case SSL_ERROR_ZERO_RETURN: return Io::kClosed;
    default: ERR_clear_error(); return Io::kError;
  }
}

bool TlsLayer::Close(const StopSignal& stop, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {  // our close_notify
    // A return of 0 means our close_notify went out before theirs came; 1 means both are done; a
    // negative value needs a wait and a retry.
    int r = SSL_shutdown(ssl_);
    if (r >= 0) break;
    int e = SSL_get_error(ssl_, r);
    if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ||
        !WaitFor(fd_, e, stop, deadline)) {
      ERR_clear_error();
      return false;
    }
  }
  if (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) return true;
  char sink[1024];
  // Application data still arriving is read and thrown away until the peer's close_notify, under
  // the same deadline as the first phase.
  while (true) {  // theirs, past whatever data was still under way
    std::size_t n = 0;
    Io io = Read(sink, sizeof sink, n);
    if (io == Io::kDone) continue;
    if (io == Io::kClosed) return true;
    if (io == Io::kError) return false;
    if (!WaitFor(fd_, io == Io::kWantWrite ? SSL_ERROR_WANT_WRITE : SSL_ERROR_WANT_READ, stop,
                 deadline)) {
      return false;
    }
  }
}

std::string TlsLayer::Description() const {
  // "?" stands in when no cipher was negotiated.
  const char* cipher = SSL_get_cipher_name(ssl_);
  return std::string(SSL_get_version(ssl_)) + " " + (cipher ? cipher : "?");
}

}  // namespace halvx::sim
