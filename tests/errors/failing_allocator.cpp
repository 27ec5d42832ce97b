// The replaceable global allocation functions of a test program, over malloc and free, with a
// per-thread countdown to one failure.
#include "errors/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace halvx::testing {
namespace {

// Allocations still allowed on this thread before the failing one; 0 means the next one fails, and
// -1 means no failure is armed, so allocation just passes through.
thread_local long t_allocationsLeft = -1;  // -1: not armed
thread_local bool t_failed = false;

void* Allocate(std::size_t size) noexcept {
  // Example: after FailAllocationAfter(2) the count goes 2, 1, 0 and the third allocation fails;
  // resetting to -1 here makes the failure happen once.
  if (t_allocationsLeft == 0) {
    t_allocationsLeft = -1;
    t_failed = true;
    return nullptr;
  }
  if (t_allocationsLeft > 0) --t_allocationsLeft;
  // malloc(0) may return null, which operator new would take as a failure, so a zero-size request
  // asks for one byte.
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

void FailAllocationAfter(long allowed) {
  t_failed = false;
  t_allocationsLeft = allowed;
}

bool DisarmAllocationFailure() {
  t_allocationsLeft = -1;
  return t_failed;
}

}  // namespace halvx::testing

// The throwing forms turn the armed null into std::bad_alloc; the nothrow forms return it; all
// forms share the one countdown.
void* operator new(std::size_t size) {
  if (void* p = halvx::testing::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return halvx::testing::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return halvx::testing::Allocate(size); }
// Every delete form uses std::free, to match the malloc in Allocate.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
