// SessionCore: what every object of one session shares and keeps for as long as the object
// lives: the session-wide lock that every API call of the session runs under.
#pragma once

#include <memory>

#include "halvx/com/thread_locks.h"

namespace halvx::session {

// Created with the driver object and held by every node of its tree (the driver, each output
// channel), so that a channel a client keeps after Close, or after the driver object is gone,
// can still take the lock and then find out that it no longer belongs to a session. Under the
// lock, a node's root tells that: it is written (attach, detach) only with the lock held.
//
// One lock for the whole session, re-entrant for the calling thread: a call on a channel and a
// call on the driver exclude each other, so each exchange with the instrument (a command, the
// read of its reply, the status poll after it) is whole, and Close waits for calls in flight.
class SessionCore {
 public:
  SessionCore() = default;
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  com::ReentrantMutex& Lock() { return lock_; }

 private:
  com::ReentrantMutex lock_;
};

using SessionCorePtr = std::shared_ptr<SessionCore>;

}  // namespace halvx::session
