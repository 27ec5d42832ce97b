// The asynchronous channel's thread: sends queued requests, routes replies to the waiting
// caller, service requests to the sink, AsyncInterrupted and FatalError to the session's state.
#include "platform/visa/hislip_async.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/visa/visa_status.h"

namespace halvx::visa::hislip {
namespace {

// Asynchronous messages are small: an Error's text or a lock key at most.
constexpr std::uint64_t kAsyncPayloadLimit = 4096;
// A request the thread cannot hand to the kernel within this long means the link is stuck.
constexpr LONG kAsyncSendMs = 10000;
// A TLS handshake or close on the asynchronous channel.
constexpr LONG kTlsSwitchMs = 10000;
// Replies nobody waits for are kept up to this many.
constexpr std::size_t kMaxQueuedReplies = 64;

}  // namespace

// Stop runs first, so a second Start never leaves two threads on one channel. The eventfd is made
// before either thread starts because the reader waits on it alongside the socket. If it fails,
// the call returns with channel_ set but no thread running.
HRESULT AsyncChannel::Start(Channel* channel, const TlsSettings& tls, const std::string& host, std::string* detail) {
  Stop();
  channel_ = channel;
  tls_ = tls;
  host_ = host;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    if (detail) *detail = std::string("eventfd: ") + std::strerror(errno);
    return VI_ERROR_SYSTEM_ERROR;
  }
  {
    // Every flag, queue and owed count from an earlier run is reset here, so a stale reply or a
    // lost state is not taken for this session's.
    std::lock_guard lock(mutex_);
    outbox_.clear();
    replies_.clear();
    std::fill(std::begin(owed_), std::end(owed_), 0u);
    lost_ = false;
    lostWhy_.clear();
    interrupted_ = false;
    requestsPending_ = 0;
  }
  stop_ = false;
  // stop_ is cleared before the threads start because Loop tests it before its first receive.
  thread_ = std::thread([this] { Loop(); });
  // Service requests get a thread of their own because the sink may call Exchange to read the
  // status byte. That Exchange needs the reader thread free to receive the reply.
  srqThread_ = std::thread([this] { DeliverRequests(); });
  return S_OK;
}

// stop_ is set under mutex_ and requestCame_ is notified so DeliverRequests sees it. Wake pulls
// the reader out of its unbounded Receive. Both threads are joined before the eventfd closes, so
// neither can touch a closed descriptor.
void AsyncChannel::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      requestCame_.notify_all();
    }
    Wake();
    thread_.join();
    srqThread_.join();
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  channel_ = nullptr;
}

void AsyncChannel::Wake() {
  const std::uint64_t one = 1;
  // Each write adds one to the eventfd counter and makes it readable. Several wakes between two
  // receives therefore cost one turn of Loop. The result is ignored: if the write fails because
  // the counter is full, the descriptor is already readable.
  if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void AsyncChannel::SetSink(IServiceRequestSink* sink) {
  // Taking sinkMutex_ makes the swap wait for any RequestArrived still running on the old sink,
  // since DeliverRequests calls the sink under the same mutex.
  std::lock_guard lock(sinkMutex_);
  sink_ = sink;
}

bool AsyncChannel::Lost(std::string* why) const {
  std::lock_guard lock(mutex_);
  if (lost_ && why) *why = lostWhy_;
  return lost_;
}

bool AsyncChannel::TakeInterrupted(std::uint32_t* messageId) {
  std::lock_guard lock(mutex_);
  if (!interrupted_) return false;
  // The flag is cleared as it is reported, so each AsyncInterrupted is taken once.
  interrupted_ = false;
  if (messageId) *messageId = interruptedId_;
  return true;
}

// Returns true only if an AsyncInterrupted came. A lost link also ends the wait, with false. A
// negative PollMs waits without limit, and zero means the deadline has passed. The flag is cleared
// either way.
bool AsyncChannel::AwaitInterrupted(const Deadline& deadline) {
  std::unique_lock lock(mutex_);
  while (!interrupted_ && !lost_) {
    const int ms = deadline.PollMs();
    if (ms == 0) return false;
    if (ms < 0)
      changed_.wait(lock);
    else
      changed_.wait_for(lock, std::chrono::milliseconds(ms));
  }
  const bool got = interrupted_;
  interrupted_ = false;
  return got;
}

// owed_ is left as it is, so late answers to requests that timed out earlier are still dropped
// when they arrive.
void AsyncChannel::Forget() {
  std::lock_guard lock(mutex_);
  replies_.clear();
  interrupted_ = false;
}

void AsyncChannel::MarkLost(std::string why) {
  std::lock_guard lock(mutex_);
  // Only the first reason is kept, so later failures that follow from it do not overwrite it. The
  // notify releases Exchange and AwaitInterrupted waiters at once.
  if (!lost_) lostWhy_ = std::move(why);
  lost_ = true;
  changed_.notify_all();
}

// The request is encoded on the caller's thread and only queued; the reader thread sends it. A
// reply is matched by type alone: the first queued reply of type expect, or any Error. On a
// time-out, owed_[expect] is raised so that Dispatch drops the late answer instead of handing it
// to the next Exchange.
HRESULT AsyncChannel::Exchange(const Header& request, std::span<const std::uint8_t> payload, Type expect,
                               const Deadline& deadline, AsyncReply* reply, std::string* detail) {
  std::vector<std::uint8_t> bytes(kHeaderSize + payload.size());
  Header h = request;
  h.length = payload.size();
  EncodeHeader(h, std::span<std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
  if (!payload.empty()) std::memcpy(bytes.data() + kHeaderSize, payload.data(), payload.size());
  const auto wanted = [&](const AsyncReply& r) { return Is(r.header, expect) || Is(r.header, Type::kError); };
  std::unique_lock lock(mutex_);
  if (lost_) {
    if (detail) *detail = lostWhy_;
    return VI_ERROR_CONN_LOST;
  }
  // Replies of this kind nobody waited for are not this request's.
  std::erase_if(replies_, wanted);
  // The request is queued under the lock the reader takes to swap outbox_. Wake then breaks the
  // reader out of Receive so it sends at once.
  outbox_.push_back(std::move(bytes));
  Wake();
  while (true) {
    // The queue is rescanned after every wakeup because Dispatch notifies changed_ for any reply,
    // not only this one.
    for (auto it = replies_.begin(); it != replies_.end(); ++it)
      if (wanted(*it)) {
        *reply = std::move(*it);
        replies_.erase(it);
        return S_OK;
      }
    if (lost_) {
      if (detail) *detail = lostWhy_;
      return VI_ERROR_CONN_LOST;
    }
    const int ms = deadline.PollMs();
    if (ms == 0) break;
    if (ms < 0)
      changed_.wait(lock);
    else
      changed_.wait_for(lock, std::chrono::milliseconds(ms));
  }
  // This line is reached only on a time-out. For example, a status query that times out raises
  // owed_ for that type from 0 to 1. When the response arrives, Dispatch lowers it back to 0 and
  // drops the response.
  ++owed_[static_cast<std::uint8_t>(expect)];
  if (detail) *detail = "no " + std::string(TypeName(static_cast<std::uint8_t>(expect))) + " came within the time-out";
  return VI_ERROR_TMO;
}

void AsyncChannel::Dispatch(const Header& h, std::vector<std::uint8_t>& payload) {
  switch (static_cast<Type>(h.type)) {
    case Type::kAsyncServiceRequest: {
      std::lock_guard lock(mutex_);
      ++requestsPending_;
      requestCame_.notify_all();
      return;
    }
    case Type::kAsyncInterrupted: {
      std::lock_guard lock(mutex_);
      interrupted_ = true;
      interruptedId_ = h.parameter;
      changed_.notify_all();
      return;
    }
    case Type::kFatalError:
      MarkLost("the instrument ended the session with fatal error " + std::to_string(h.control) + " (" +
               std::string(FatalText(h.control)) + ")" +
               (payload.empty() ? std::string() : ": " + std::string(payload.begin(), payload.end())));
      return;
    default: break;
  }
  AsyncReply r;
  r.header = h;
  if (Is(h, Type::kError)) r.text.assign(payload.begin(), payload.end());
  // An accepted AsyncStartTLS or AsyncEndTLS switches this channel before anything else is read.
  if (h.control == kTlsSuccess && (Is(h, Type::kAsyncStartTlsResponse) || Is(h, Type::kAsyncEndTlsResponse))) {
    // The switch happens on the reader thread before Loop reads again, because the instrument's
    // next bytes on this socket already use the new framing. owed_ is indexed by the raw type
    // byte; its 256 entries cover every value.
    r.tls = Is(h, Type::kAsyncStartTlsResponse) ? channel_->StartTls(tls_, host_, Deadline(kTlsSwitchMs), &r.tlsWhy)
                                                : channel_->EndTls(Deadline(kTlsSwitchMs), &r.tlsWhy);
  }
  const bool broken = FAILED(r.tls);
  std::lock_guard lock(mutex_);
  if (owed_[h.type] > 0 && !broken) {
    --owed_[h.type];  // the late answer to a request whose wait ended
    return;
  }
  replies_.push_back(std::move(r));
  // When a 65th reply arrives, the oldest one is dropped, so replies nobody waits for cannot grow
  // without bound.
  if (replies_.size() > kMaxQueuedReplies) replies_.pop_front();
  changed_.notify_all();
  if (broken) {
    // The channel is in no known state: the waiting caller reads why, the link is done.
    lost_ = true;
    lostWhy_ = "the asynchronous channel's TLS switch failed";
  }
}

// Each count in requestsPending_ makes one RequestArrived call. mutex_ is released during the call
// so the sink can use Exchange. stop_ is checked before the count, so requests still pending at
// Stop are not delivered.
void AsyncChannel::DeliverRequests() {
  std::unique_lock lock(mutex_);
  while (true) {
    requestCame_.wait(lock, [&] { return stop_ || requestsPending_ > 0; });
    if (stop_) return;
    --requestsPending_;
    lock.unlock();
    {
      std::lock_guard sinkLock(sinkMutex_);
      if (sink_) sink_->RequestArrived();
    }
    lock.lock();
  }
}

// Each turn sends everything queued, then waits with no deadline for one message or a wake. Any
// send or receive failure marks the link lost and ends the thread.
void AsyncChannel::Loop() {
  Header h;
  std::vector<std::uint8_t> payload;
  std::vector<std::vector<std::uint8_t>> sending;
  while (!stop_) {
    {
      std::lock_guard lock(mutex_);
      // The swap takes the whole queue in one step, so sends that may block up to kAsyncSendMs run
      // without the mutex while Exchange keeps queueing.
      sending.swap(outbox_);
    }
    for (const auto& bytes : sending) {
      std::string why;
      if (FAILED(channel_->SendRaw(bytes, Deadline(kAsyncSendMs), &why))) {
        MarkLost("the asynchronous channel failed: " + why);
        return;
      }
    }
    sending.clear();
    std::string why;
    switch (channel_->Receive(&h, &payload, kAsyncPayloadLimit, Deadline(kInfiniteTimeout), &why, wakeFd_)) {
      case Received::kMessage: Dispatch(h, payload); break;
      case Received::kWoken: {
        std::uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
        break;
      }
      case Received::kTooLarge: break;  // no asynchronous message is that long: ignored
      case Received::kTimedOut: break;
      case Received::kClosed: MarkLost("the instrument closed the connection"); return;
      case Received::kBadHeader:
      case Received::kFailed: MarkLost("the asynchronous channel failed: " + why); return;
    }
    // A FatalError or a failed TLS switch marks the link lost inside Dispatch; this check ends the
    // thread after such a message.
    if (Lost(nullptr)) return;
  }
}

}  // namespace halvx::visa::hislip
