/*
 * Counts the allocations of a chosen call, or makes one of them fail, by replacing the global
 * operator new and delete. Every form of new ends in allocate; run resets the shared counters,
 * switches counting on around the call and hands back the count. That state is global, so runs
 * must not nest: an inner run would reset the count and leave counting off for the rest of the
 * outer call.
 */
#include "support/allocation_faults.h"

#include <cstdlib>
#include <new>

#include "sim/sim_control.h"

namespace {

bool counting = false;
long allocationsCounted = 0;
long failingAllocation = 0;  // 0: none fails
bool faultRaised = false;

void* allocate(std::size_t size) {
    if (counting && !sim::inVendorCall()) {
        ++allocationsCounted;
        // The count starts at 1, so 0 never matches. With 3, the third allocation throws and a
        // fourth, such as one made while handling the failure, succeeds.
        if (allocationsCounted == failingAllocation) {
            faultRaised = true;
            throw std::bad_alloc();
        }
    }
    // malloc(0) may return null, which would pass for exhausted memory here.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

long run(long n, const std::function<void()>& call) {
    allocationsCounted = 0;
    failingAllocation = n;
    faultRaised = false;
    counting = true;
    try {
        call();
    } catch (...) {
        // Switched off before the exception leaves, or the caller's own allocations would be
        // counted too.
        counting = false;
        throw;
    }
    counting = false;
    return allocationsCounted;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace tessal::testing {

long countAllocations(const std::function<void()>& call) { return run(0, call); }

bool runWithAllocationFault(long n, const std::function<void()>& call) {
    run(n, call);
    return faultRaised;
}

}  // namespace tessal::testing
