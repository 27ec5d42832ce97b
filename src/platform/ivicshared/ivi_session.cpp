// The IVI-C shared session component: a slot table of sessions addressed by handles with
// generations, each session with its data slot, error and recursive lock.
#include "platform/ivicshared/ivi_session.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace halvx::ivicshared {
namespace {

struct Session {
  std::mutex m;  // guards every field below; held only briefly
  std::condition_variable lockFreed;
  std::thread::id owner;
  std::uint32_t depth = 0;
  bool disposed = false;
  // Keeps the record alive while a thread holds its lock, even if the table lets go of it.
  std::shared_ptr<Session> selfWhileLocked;
  void* data = nullptr;
  ViStatus errorStatus = 0;
  std::string errorText;
};

struct Slot {
  std::uint32_t generation = 1;
  std::shared_ptr<Session> session;
};

class SessionTable {
 public:
  ViStatus Add(ViSession* handle) {
    auto session = std::make_shared<Session>();
    std::lock_guard<std::mutex> g(m_);
    std::uint32_t index = 0;
    // Fresh slots first, then the oldest freed one: a handle's slot is reused as late as possible.
    if (slots_.size() <= kMaxSessions) {
      if (slots_.empty()) slots_.emplace_back();  // slot 0 stays unused, so no handle is 0
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    } else if (!free_.empty()) {
      index = free_.front();
      free_.pop_front();
    } else {
      return kStatusOutOfMemory;
    }
    Slot& slot = slots_[index];
    slot.session = std::move(session);
    *handle = (slot.generation << kSlotBits) | index;
    return 0;
  }

  std::shared_ptr<Session> Find(ViSession handle) {
    const std::uint32_t index = handle & kMaxSessions;
    const std::uint32_t generation = handle >> kSlotBits;
    std::lock_guard<std::mutex> g(m_);
    if (index == 0 || index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    if (slot.generation != generation) return nullptr;
    return slot.session;
  }

  // The caller has made sure it is the only one removing this handle.
  void Remove(ViSession handle) {
    const std::uint32_t index = handle & kMaxSessions;
    std::lock_guard<std::mutex> g(m_);
    Slot& slot = slots_[index];
    slot.session.reset();
    if (slot.generation == kMaxGeneration) {
      slot.generation = 0;  // retired: generation 0 matches no handle and the slot is never freed
      return;
    }
    ++slot.generation;
    free_.push_back(index);
  }

 private:
  std::mutex m_;
  std::vector<Slot> slots_;
  std::deque<std::uint32_t> free_;
};

SessionTable& Table() {
  // Never destroyed: threads may still call in while the process exits.
  static SessionTable* table = new SessionTable;
  return *table;
}

struct NoSessionError {
  ViStatus status = 0;
  std::string text;
};
thread_local NoSessionError t_noSessionError;

// Runs fn with the live session record locked; kStatusInvalidSession for unknown or disposed.
template <class Fn>
ViStatus WithSession(ViSession handle, Fn fn) {
  std::shared_ptr<Session> s = Table().Find(handle);
  if (!s) return kStatusInvalidSession;
  std::unique_lock<std::mutex> l(s->m);
  if (s->disposed) return kStatusInvalidSession;
  return fn(*s);
}

template <class Fn>
ViStatus Guarded(Fn fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  } catch (...) {
    return kStatusOutOfMemory;  // std::system_error from a mutex: nothing better to say
  }
}

}  // namespace

ViStatus CopyToCallerBuffer(std::string_view text, ViChar* buffer, ViInt32 bufferSize) {
  const std::size_t needed = text.size() + 1;
  const ViStatus neededStatus = needed > static_cast<std::size_t>(std::numeric_limits<ViStatus>::max())
                                    ? std::numeric_limits<ViStatus>::max()
                                    : static_cast<ViStatus>(needed);
  if (!buffer || bufferSize == 0) return neededStatus;
  if (bufferSize < 0 || static_cast<std::size_t>(bufferSize) >= needed) {
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return 0;
  }
  const std::size_t copied = static_cast<std::size_t>(bufferSize) - 1;
  if (copied > 0) std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return neededStatus;
}

}  // namespace halvx::ivicshared

using halvx::ivicshared::Guarded;
using halvx::ivicshared::kStatusInvalidSession;
using halvx::ivicshared::kStatusLockNotHeld;
using halvx::ivicshared::kStatusNullPointer;
using halvx::ivicshared::Session;
using halvx::ivicshared::Table;
using halvx::ivicshared::WithSession;

ViStatus IviSession_New(ViSession* session) {
  if (!session) return kStatusNullPointer;
  return Guarded([&] {
    *session = 0;
    return Table().Add(session);
  });
}

ViStatus IviSession_Dispose(ViSession session) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<Session> s = Table().Find(session);
    if (!s) return kStatusInvalidSession;
    std::unique_lock<std::mutex> l(s->m);
    const std::thread::id me = std::this_thread::get_id();
    s->lockFreed.wait(l, [&] { return s->disposed || s->depth == 0 || s->owner == me; });
    if (s->disposed) return kStatusInvalidSession;  // another thread disposed it meanwhile
    s->disposed = true;
    Table().Remove(session);
    s->depth = 0;
    s->owner = {};
    std::shared_ptr<Session> self = std::move(s->selfWhileLocked);
    l.unlock();
    s->lockFreed.notify_all();
    return ViStatus{0};
  });
}

ViStatus IviSession_SetDataPtr(ViSession session, void* data) {
  return Guarded([&] {
    return WithSession(session, [&](Session& s) {
      s.data = data;
      return ViStatus{0};
    });
  });
}

ViStatus IviSession_GetDataPtr(ViSession session, void** data) {
  if (!data) return kStatusNullPointer;
  return Guarded([&] {
    return WithSession(session, [&](Session& s) {
      *data = s.data;
      return ViStatus{0};
    });
  });
}

ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<Session> s = Table().Find(session);
    if (!s) return kStatusInvalidSession;
    if (callerHasLock && *callerHasLock) return 0;
    std::unique_lock<std::mutex> l(s->m);
    const std::thread::id me = std::this_thread::get_id();
    if (s->depth > 0 && s->owner == me) {
      ++s->depth;
    } else {
      s->lockFreed.wait(l, [&] { return s->disposed || s->depth == 0; });
      if (s->disposed) return kStatusInvalidSession;
      s->owner = me;
      s->depth = 1;
      s->selfWhileLocked = s;
    }
    if (callerHasLock) *callerHasLock = 1;
    return 0;
  });
}

ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock) {
  return Guarded([&]() -> ViStatus {
    std::shared_ptr<Session> s = Table().Find(session);
    if (!s) return kStatusInvalidSession;
    if (callerHasLock && !*callerHasLock) return 0;
    std::unique_lock<std::mutex> l(s->m);
    if (s->disposed) return kStatusInvalidSession;
    if (s->depth == 0 || s->owner != std::this_thread::get_id()) return kStatusLockNotHeld;
    if (--s->depth == 0) {
      s->owner = {};
      std::shared_ptr<Session> self = std::move(s->selfWhileLocked);
      l.unlock();
      s->lockFreed.notify_all();
    }
    if (callerHasLock) *callerHasLock = 0;
    return 0;
  });
}

ViStatus IviSession_SetError(ViSession session, ViStatus status, const ViChar* text) {
  return Guarded([&] {
    const std::string_view value = text ? text : "";
    if (session == 0) {
      halvx::ivicshared::t_noSessionError.status = status;
      halvx::ivicshared::t_noSessionError.text.assign(value);
      return ViStatus{0};
    }
    return WithSession(session, [&](Session& s) {
      s.errorStatus = status;
      s.errorText.assign(value);
      return ViStatus{0};
    });
  });
}

ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* status, ViChar* description) {
  if (!status) return kStatusNullPointer;
  return Guarded([&] {
    if (session == 0) {
      *status = halvx::ivicshared::t_noSessionError.status;
      return halvx::ivicshared::CopyToCallerBuffer(halvx::ivicshared::t_noSessionError.text, description, bufferSize);
    }
    return WithSession(session, [&](Session& s) {
      *status = s.errorStatus;
      return halvx::ivicshared::CopyToCallerBuffer(s.errorText, description, bufferSize);
    });
  });
}

ViStatus IviSession_ClearError(ViSession session) {
  return Guarded([&] {
    if (session == 0) {
      halvx::ivicshared::t_noSessionError = {};
      return ViStatus{0};
    }
    return WithSession(session, [&](Session& s) {
      s.errorStatus = 0;
      s.errorText.clear();
      return ViStatus{0};
    });
  });
}
