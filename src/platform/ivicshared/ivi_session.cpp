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
#include <vector>

#include "halvx/com/thread_locks.h"

namespace halvx::ivicshared {
namespace {

using TableGuard = std::unique_lock<halvx::com::FutexMutex>;

// Every field is guarded by the table's lock, which every IVI-C call takes for a few loads and
// stores only: one inline lock per step, and no reference counting on the way.
struct Session {
  std::condition_variable_any lockFreed;  // waited on with the table's lock
  std::uint32_t waiters = 0;              // threads waiting on lockFreed
  const void* owner = nullptr;            // the holder's thread token
  std::uint32_t depth = 0;
  bool disposed = false;
  void* data = nullptr;
  ViStatus errorStatus = VI_SUCCESS;
  std::string errorText;
};

struct Slot {
  std::uint32_t generation = 1;
  // Shared with threads waiting for the session's lock, which outlive its removal from the table.
  std::shared_ptr<Session> session;
};

class SessionTable {
 public:
  [[nodiscard]] ViStatus Add(ViSession* handle) {
    auto session = std::make_shared<Session>();
    TableGuard g(m_);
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
    return VI_SUCCESS;
  }

  // Runs fn(slot, guard) with the table locked, for a handle naming a live session; the
  // invalid-session status otherwise.
  template <class Fn>
  [[nodiscard]] ViStatus With(ViSession handle, Fn fn) {
    const std::uint32_t index = handle & kMaxSessions;
    const std::uint32_t generation = handle >> kSlotBits;
    TableGuard g(m_);
    if (index == 0 || index >= slots_.size()) return kStatusInvalidSession;
    Slot& slot = slots_[index];
    if (slot.generation != generation || !slot.session || slot.session->disposed) return kStatusInvalidSession;
    return fn(slot, g);
  }

  // Frees the slot of a session marked disposed; the table is locked by the caller.
  void RemoveLocked(ViSession handle) {
    const std::uint32_t index = handle & kMaxSessions;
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
  halvx::com::FutexMutex m_;
  std::vector<Slot> slots_;
  std::deque<std::uint32_t> free_;
};

SessionTable& Table() {
  // Never destroyed: threads may still call in while the process exits.
  static SessionTable* table = new SessionTable;
  return *table;
}

struct NoSessionError {
  ViStatus status = VI_SUCCESS;
  std::string text;
};
thread_local NoSessionError t_noSessionError;

// Runs fn(session) with the table locked, for a live session.
template <class Fn>
[[nodiscard]] ViStatus WithSession(ViSession handle, Fn fn) {
  return Table().With(handle, [&](Slot& slot, TableGuard&) { return fn(*slot.session); });
}

// Waits, with the table's lock held through g, until pred holds. keep is the waiter's own
// reference: the session may leave the table (and the slot vector may move) meanwhile.
template <class Pred>
void WaitForLockFreed(const std::shared_ptr<Session>& keep, TableGuard& g, Pred pred) {
  if (pred()) return;
  ++keep->waiters;
  do {
    keep->lockFreed.wait(g);
  } while (!pred());
  --keep->waiters;
}

void NotifyLockFreed(Session& s) {
  if (s.waiters > 0) s.lockFreed.notify_all();
}

// IviSession_Lock's body on a live session, with its data pointer when data is not null.
[[nodiscard]] ViStatus LockFound(const Slot& slot, TableGuard& g, ViBoolean* callerHasLock, void** data) {
  Session* s = slot.session.get();
  const void* me = halvx::com::CurrentThreadToken();
  if (s->depth > 0 && s->owner == me) {
    ++s->depth;
  } else if (s->depth == 0) {
    s->owner = me;
    s->depth = 1;
  } else {
    const std::shared_ptr<Session> keep = slot.session;
    WaitForLockFreed(keep, g, [&] { return keep->disposed || keep->depth == 0; });
    if (keep->disposed) return kStatusInvalidSession;
    keep->owner = me;
    keep->depth = 1;
  }
  if (callerHasLock) *callerHasLock = VI_TRUE;
  if (data) *data = s->data;
  return VI_SUCCESS;
}

template <class Fn>
[[nodiscard]] ViStatus Guarded(Fn fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  } catch (...) {
    return kStatusOutOfMemory;  // std::system_error from a mutex: nothing better to say
  }
}

}  // namespace

ViStatus VisitSessionData(ViSession session, void (*visit)(void* data, void* context), void* context) {
  return Guarded([&] {
    return Table().With(session, [&](const Slot& slot, TableGuard& g) -> ViStatus {
      Session* s = slot.session.get();
      const void* me = halvx::com::CurrentThreadToken();
      if (s->depth > 0 && s->owner != me) {
        const std::shared_ptr<Session> keep = slot.session;
        WaitForLockFreed(keep, g, [&] { return keep->disposed || keep->depth == 0 || keep->owner == me; });
        if (keep->disposed) return kStatusInvalidSession;
      }
      visit(s->data, context);
      return VI_SUCCESS;
    });
  });
}

ViStatus LockSessionWithData(ViSession session, void** data) {
  if (!data) return kStatusNullPointer;
  *data = nullptr;
  return Guarded([&] {
    return Table().With(session, [&](Slot& slot, TableGuard& g) { return LockFound(slot, g, nullptr, data); });
  });
}

ViStatus CopyToCallerBuffer(std::string_view text, ViChar* buffer, ViInt32 bufferSize) {
  const std::size_t needed = text.size() + 1;
  const ViStatus neededStatus = needed > static_cast<std::size_t>(std::numeric_limits<ViStatus>::max())
                                    ? std::numeric_limits<ViStatus>::max()
                                    : static_cast<ViStatus>(needed);
  if (!buffer || bufferSize == 0) return neededStatus;
  if (bufferSize < 0 || static_cast<std::size_t>(bufferSize) >= needed) {
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return VI_SUCCESS;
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
using halvx::ivicshared::LockFound;
using halvx::ivicshared::NotifyLockFreed;
using halvx::ivicshared::Session;
using halvx::ivicshared::SessionTable;
using halvx::ivicshared::Slot;
using halvx::ivicshared::Table;
using halvx::ivicshared::TableGuard;
using halvx::ivicshared::WaitForLockFreed;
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
    SessionTable& table = Table();
    return table.With(session, [&](const Slot& slot, TableGuard& g) -> ViStatus {
      const std::shared_ptr<Session> keep = slot.session;
      const void* me = halvx::com::CurrentThreadToken();
      WaitForLockFreed(keep, g, [&] { return keep->disposed || keep->depth == 0 || keep->owner == me; });
      if (keep->disposed) return kStatusInvalidSession;  // another thread disposed it meanwhile
      keep->disposed = true;
      table.RemoveLocked(session);
      keep->depth = 0;
      keep->owner = nullptr;
      NotifyLockFreed(*keep);
      return VI_SUCCESS;
    });
  });
}

ViStatus IviSession_SetDataPtr(ViSession session, void* data) {
  return Guarded([&] {
    return WithSession(session, [&](Session& s) {
      s.data = data;
      return VI_SUCCESS;
    });
  });
}

ViStatus IviSession_GetDataPtr(ViSession session, void** data) {
  if (!data) return kStatusNullPointer;
  return Guarded([&] {
    return WithSession(session, [&](Session& s) {
      *data = s.data;
      return VI_SUCCESS;
    });
  });
}

ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock) {
  return Guarded([&] {
    return Table().With(session, [&](const Slot& slot, TableGuard& g) -> ViStatus {
      if (callerHasLock && *callerHasLock) return VI_SUCCESS;
      return LockFound(slot, g, callerHasLock, nullptr);
    });
  });
}

ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock) {
  return Guarded([&] {
    return Table().With(session, [&](const Slot& slot, TableGuard&) -> ViStatus {
      if (callerHasLock && !*callerHasLock) return VI_SUCCESS;
      Session& s = *slot.session;
      if (s.depth == 0 || s.owner != halvx::com::CurrentThreadToken()) return kStatusLockNotHeld;
      if (--s.depth == 0) {
        s.owner = nullptr;
        NotifyLockFreed(s);
      }
      if (callerHasLock) *callerHasLock = VI_FALSE;
      return VI_SUCCESS;
    });
  });
}

ViStatus IviSession_SetError(ViSession session, ViStatus status, const ViChar* text) {
  return Guarded([&] {
    const std::string_view value = text ? text : "";
    if (session == 0) {
      halvx::ivicshared::t_noSessionError.status = status;
      halvx::ivicshared::t_noSessionError.text.assign(value);
      return VI_SUCCESS;
    }
    return WithSession(session, [&](Session& s) {
      s.errorStatus = status;
      s.errorText.assign(value);
      return VI_SUCCESS;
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
      return VI_SUCCESS;
    }
    return WithSession(session, [&](Session& s) {
      s.errorStatus = VI_SUCCESS;
      s.errorText.clear();
      return VI_SUCCESS;
    });
  });
}
