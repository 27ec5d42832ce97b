// The monitor's HTTP server over cpp-httplib (Debian's libcpp-httplib).
#include "http_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace halvx::cli {
namespace {

// Worker threads: every open connection holds one, a stream for as long as it lasts.
constexpr std::size_t kThreads = 8;
// Connections idle longer than this are closed, so that idle browsers do not hold the workers.
constexpr time_t kKeepAliveSeconds = 2;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kWriteTimeoutSeconds = 5;
// Only GET is served: no request has a body worth more than this.
constexpr std::size_t kPayloadMax = 16 * 1024;

}  // namespace

struct HttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<bool> stopping{false};
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  httplib::Server& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  s.set_keep_alive_timeout(kKeepAliveSeconds);
  s.set_read_timeout(kReadTimeoutSeconds, 0);
  s.set_write_timeout(kWriteTimeoutSeconds, 0);
  s.set_payload_max_length(kPayloadMax);
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error\n", "text/plain; charset=utf-8");
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
  });
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Get(const std::string& path, std::function<HttpResponse(const HttpRequest&)> handler) {
  impl_->server.Get(path, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    HttpResponse out;
    try {
      out = handler({req.path, req.get_header_value("Accept")});
    } catch (const std::exception&) {
      out = {500, "text/plain; charset=utf-8", "internal error\n", ""};
    }
    res.status = out.status;
    if (!out.disposition.empty()) res.set_header("Content-Disposition", out.disposition);
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(out.body), out.contentType.c_str());
  });
}

void HttpServer::GetStream(const std::string& path, const std::string& contentType,
                           std::function<void(const StreamWriter&)> producer, int maxStreams) {
  auto open = std::make_shared<std::atomic<int>>(0);
  impl_->server.Get(path, [this, contentType, producer = std::move(producer), open, maxStreams](
                              const httplib::Request&, httplib::Response& res) {
    if (open->fetch_add(1) >= maxStreams) {
      open->fetch_sub(1);
      res.status = 503;
      res.set_header("Retry-After", "5");
      res.set_content("too many streams open\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        contentType,
        [this, producer](std::size_t, httplib::DataSink& sink) {
          const StreamWriter write = [&sink, this](std::string_view chunk) {
            return !impl_->stopping && sink.is_writable() && sink.write(chunk.data(), chunk.size());
          };
          try {
            producer(write);
          } catch (const std::exception&) {
            // The stream ends; the client reconnects if it wants to.
          }
          sink.done();
          return true;
        },
        [open](bool) { open->fetch_sub(1); });
  });
}

bool HttpServer::Start(const std::string& address, int port, std::string* error) {
  httplib::Server& s = impl_->server;
  if (port == 0) {
    impl_->port = s.bind_to_any_port(address);
    if (impl_->port <= 0) {
      *error = "cannot listen on " + address + " (no free port, or not an address of this machine)";
      return false;
    }
  } else {
    if (!s.bind_to_port(address, port)) {
      *error = "cannot listen on " + UrlOf(address, port) + " (in use, or not an address of this machine)";
      return false;
    }
    impl_->port = port;
  }
  impl_->thread = std::thread([&s] { s.listen_after_bind(); });
  // A stop() before the loop runs would be lost and the join would wait for ever: start only
  // counts once it serves (it is at once; the bound is for a machine under load).
  for (int i = 0; i < 5000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::Stop() {
  impl_->stopping = true;
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string UrlOf(const std::string& address, int port) {
  const bool v6 = address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace halvx::cli
