// The monitor's small HTTP server (GET only), shared by the metrics endpoint and the live page:
// bound to one address, bounded request size and time-outs, a few long-lived event streams at
// most, and no exception out of a handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halvx::cli {

struct HttpRequest {
  std::string path;
  std::string accept;  // the Accept header, "" when absent
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string disposition;  // Content-Disposition, "" for none
};

// A stream's producer: called once per connection with a writer; it writes chunks until it
// returns (the stream ends) or the writer returns false (the client went away).
using StreamWriter = std::function<bool(std::string_view chunk)>;

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void Get(const std::string& path, std::function<HttpResponse(const HttpRequest&)> handler);
  // A stream (text/event-stream ...) with no length; at most maxStreams at once, more get 503.
  void GetStream(const std::string& path, const std::string& contentType,
                 std::function<void(const StreamWriter&)> producer, int maxStreams);

  // Binds address:port (port 0: a free one) and serves on a thread of its own; false with the
  // reason in *error when it cannot bind.
  bool Start(const std::string& address, int port, std::string* error);
  int port() const;
  // Stops accepting and ends the streams' connections; waits for the serving thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "http://127.0.0.1:9464" (IPv6 addresses in brackets).
std::string UrlOf(const std::string& address, int port);

}  // namespace halvx::cli
