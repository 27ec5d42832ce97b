// The TLS side of the HiSLIP secure connection (OpenSSL): the server's certificate and key, and
// one TLS session over a channel's socket, which begins where the plain messages stopped (bytes
// already read past StartTLS are handed to the handshake) and ends with close_notify both ways
// without reading past it, so that plain messages can follow.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "sim/net.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace halvx::sim {

class TlsContext {
 public:
  // The certificate chain (PEM) and its private key; nullptr with a message when either cannot
  // be read or they do not match.
  static std::unique_ptr<TlsContext> Load(const std::string& certFile, const std::string& keyFile,
                                          std::string* error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  SSL_CTX* Get() const { return ctx_; }

 private:
  explicit TlsContext(SSL_CTX* ctx) : ctx_(ctx) {}
  SSL_CTX* ctx_;
};

class TlsLayer {
 public:
  enum class Io { kDone, kWantRead, kWantWrite, kClosed, kError };

  // Runs the server's handshake over `fd` (non-blocking) within `timeoutMs`; `early` is what was
  // read from the socket past the message that started it. nullptr with a message on failure.
  static std::unique_ptr<TlsLayer> Accept(const TlsContext& context, int fd, std::string early,
                                          const StopSignal& stop, int timeoutMs,
                                          std::string* error);
  ~TlsLayer();
  TlsLayer(const TlsLayer&) = delete;
  TlsLayer& operator=(const TlsLayer&) = delete;

  // Never blocks: kWantRead/kWantWrite say what to wait for. kClosed is the peer's close_notify
  // (or the connection's end).
  Io Read(char* out, std::size_t size, std::size_t& done);
  Io Write(const char* data, std::size_t size, std::size_t& done);
  // Sends close_notify and reads (dropping any data) up to the peer's, within `timeoutMs`.
  bool Close(const StopSignal& stop, int timeoutMs);
  // "TLSv1.3 TLS_AES_256_GCM_SHA384".
  std::string Description() const;

 private:
  TlsLayer(SSL* ssl, int fd) : ssl_(ssl), fd_(fd) {}
  SSL* ssl_;
  int fd_;
};

}  // namespace halvx::sim
