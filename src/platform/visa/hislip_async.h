// The asynchronous HiSLIP channel once a session is open: a thread of its own reads it at all
// times (service requests and AsyncInterrupted come whenever the instrument likes) and sends
// what callers queue, so that the channel, plain or TLS, is only ever used by that thread. A
// second thread hands service requests to the sink, which may read the status byte right
// there: through this channel, so never on the reader's own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/visa/hislip_channel.h"
#include "platform/visa/hislip_tls.h"
#include "platform/visa/service_request_sink.h"

namespace halvx::visa::hislip {

struct AsyncReply {
  Header header;
  std::string text;    // an Error's payload
  HRESULT tls = S_OK;  // AsyncStartTLS/AsyncEndTLS accepted: how the channel's switch went
  std::string tlsWhy;
};

class AsyncChannel {
 public:
  AsyncChannel() = default;
  ~AsyncChannel() { Stop(); }
  AsyncChannel(const AsyncChannel&) = delete;
  AsyncChannel& operator=(const AsyncChannel&) = delete;

  // Takes the open channel and starts the thread. tls and host serve a TLS handshake the thread
  // runs when the instrument accepts AsyncStartTLS (it must follow the answer at once).
  [[nodiscard]] HRESULT Start(Channel* channel, const TlsSettings& tls, const std::string& host, std::string* detail);
  // Ends the thread; the channel stays the caller's (and is closed by it).
  void Stop();

  // Sends a request and waits within deadline for a reply of type expect (or an Error, which
  // *reply then holds). A reply that comes after its wait timed out is dropped when it comes.
  [[nodiscard]] HRESULT Exchange(const Header& request, std::span<const std::uint8_t> payload, Type expect,
                                 const Deadline& deadline, AsyncReply* reply, std::string* detail);

  // Where service requests go; null stops them. Returns when no call to the old sink is running.
  void SetSink(IServiceRequestSink* sink);

  // The link is gone (closed, failed, or a FatalError came): *why says how.
  bool Lost(std::string* why) const;
  // AsyncInterrupted: taken (and cleared) by the synchronous side.
  bool TakeInterrupted(std::uint32_t* messageId);
  // Waits within deadline for an AsyncInterrupted (after Interrupted came first).
  bool AwaitInterrupted(const Deadline& deadline);
  // Drops the replies queued and the AsyncInterrupted noted (a device clear).
  void Forget();

 private:
  void Loop();
  void DeliverRequests();
  void Dispatch(const Header& h, std::vector<std::uint8_t>& payload);
  void MarkLost(std::string why);
  void Wake();

  Channel* channel_ = nullptr;
  TlsSettings tls_;
  std::string host_;
  int wakeFd_ = -1;
  std::thread thread_;
  std::thread srqThread_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>> outbox_;
  std::deque<AsyncReply> replies_;
  unsigned owed_[256] = {};  // late replies still to come, by type
  bool lost_ = false;
  std::string lostWhy_;
  bool interrupted_ = false;
  std::uint32_t interruptedId_ = 0;

  unsigned requestsPending_ = 0;  // AsyncServiceRequests not yet handed to the sink
  std::condition_variable requestCame_;

  std::mutex sinkMutex_;  // held while the sink is called
  IServiceRequestSink* sink_ = nullptr;
};

}  // namespace halvx::visa::hislip
