#pragma once

// Allocation faults for the tests that drive the adapter: a program that links
// allocation_faults.cpp replaces the global allocation functions, and the adapter (linked
// against the shared C++ runtime) allocates through them. While a fault is armed, every
// allocation made outside the vendor simulator is counted, and the n-th one throws
// std::bad_alloc. The simulator's own allocations are the vendor library's business and
// are never failed or counted.
//
// Not available where the adapter carries its own C++ runtime (the static Windows DLL):
// there `kAllocationFaultsReachTheAdapter` is false and nothing is counted.

#include <functional>

namespace tessal::testing {

#if defined(_WIN32)
inline constexpr bool kAllocationFaultsReachTheAdapter = false;
#else
inline constexpr bool kAllocationFaultsReachTheAdapter = true;
#endif

// The allocations `call` makes outside the simulator, none failed.
long countAllocations(const std::function<void()>& call);

// Runs `call` with its n-th allocation (from 1) outside the simulator throwing
// std::bad_alloc. Returns whether that std::bad_alloc was thrown: a run whose call made
// fewer allocations tested nothing, and its caller must fail.
[[nodiscard]] bool runWithAllocationFault(long n, const std::function<void()>& call);

}  // namespace tessal::testing
