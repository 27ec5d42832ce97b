// The IVI-C shared session component: session handles, each session's data slot, error and
// recursive lock, and the per-thread error of calls made without a session.
#pragma once

#include <cstdint>
#include <string_view>

// The IVI-C base types, as the C header spells them (identical redeclarations are harmless).
using ViSession = std::uint32_t;
using ViStatus = std::int32_t;
using ViBoolean = std::uint16_t;
using ViInt32 = std::int32_t;
using ViChar = char;
// Spelled exactly as the C header does, so that both may be included (and a difference would not
// compile).
#define VI_SUCCESS ((ViStatus)0)
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)

namespace halvx::ivicshared {

inline constexpr ViStatus kStatusInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
inline constexpr ViStatus kStatusNullPointer = static_cast<ViStatus>(0xBFFA0058u);
inline constexpr ViStatus kStatusOutOfMemory = static_cast<ViStatus>(0xBFFA0056u);
// Unlock by a thread that does not hold the session's lock.
inline constexpr ViStatus kStatusLockNotHeld = static_cast<ViStatus>(0xBFFA0000u);

// A handle is a slot index in its low bits and the slot's generation above them. Disposing a
// session bumps its slot's generation, so a stale copy of the handle never names the next
// session in that slot; a slot whose generations run out is retired for good.
inline constexpr unsigned kSlotBits = 12;
inline constexpr std::uint32_t kMaxSessions = (1u << kSlotBits) - 1;  // slot 0 is never used
inline constexpr std::uint32_t kMaxGeneration = (1u << (32 - kSlotBits)) - 1;

// The IVI-C buffer convention: a null buffer or size 0 writes nothing and returns the size
// needed (length + 1); a negative size or one of at least length + 1 copies the text with its
// NUL and returns 0; a smaller size copies size - 1 bytes and a NUL and returns the size needed.
[[nodiscard]] ViStatus CopyToCallerBuffer(std::string_view text, ViChar* buffer, ViInt32 bufferSize);

// IviSession_Lock(session, nullptr) and IviSession_GetDataPtr with one look-up of the handle.
// *data is null on failure; unlock with IviSession_Unlock.
[[nodiscard]] ViStatus LockSessionWithData(ViSession session, void** data);

// What a lock, IviSession_GetDataPtr and an unlock in a row do for a reader, in one step: waits
// until the session's lock is free or held by the calling thread, then runs visit(data, context)
// under the component's own lock, so no other thread takes the session's lock meanwhile. visit
// must be short and must not call back into the functions of this file.
[[nodiscard]] ViStatus VisitSessionData(ViSession session, void (*visit)(void* data, void* context), void* context);

}  // namespace halvx::ivicshared

// Creates a session and writes its handle (never 0). Null pointer: kStatusNullPointer; all
// slots in use: kStatusOutOfMemory.
ViStatus IviSession_New(ViSession* session);
// Frees the session once no other thread holds its lock (the calling thread may hold it);
// threads waiting for the lock then get kStatusInvalidSession.
ViStatus IviSession_Dispose(ViSession session);
ViStatus IviSession_SetDataPtr(ViSession session, void* data);
ViStatus IviSession_GetDataPtr(ViSession session, void** data);
// Recursive per-session lock. With a flag address: Lock does nothing while *callerHasLock is
// set and sets it after locking; Unlock does nothing while it is clear and clears it after
// unlocking. A null flag address locks and unlocks unconditionally.
ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock);
ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock);
// Session 0 is the calling thread's no-session error. Text may be null (empty).
ViStatus IviSession_SetError(ViSession session, ViStatus status, const ViChar* text);
// Writes the stored status and copies the text under CopyToCallerBuffer's convention (whose
// result is returned). A null status pointer: kStatusNullPointer, nothing written.
ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* status, ViChar* description);
ViStatus IviSession_ClearError(ViSession session);
