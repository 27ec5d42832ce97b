// Allocation failure on request, for tests that check what the driver does when memory runs out:
// a program that links failing_allocator.cpp gets a global operator new that can be told to fail
// the n-th allocation of the calling thread once.
#pragma once

namespace halvx::testing {

// The next `allowed` allocations of this thread succeed, the one after them throws std::bad_alloc
// (nothrow forms return null), and later ones succeed again.
void FailAllocationAfter(long allowed);
// Stops the countdown; true when the armed allocation failed.
bool DisarmAllocationFailure();

}  // namespace halvx::testing
