#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace bridge_testing {

namespace {

// Allocations of this thread still to go before the one that fails; 0 when none is armed.
// Constant-initialised, so the allocations made before main and on new threads find them.
thread_local int t_countdown = 0;
thread_local bool t_failed = false;

// Null for the allocation that is to fail.
void* allocate(std::size_t size) noexcept {
    if (t_countdown > 0 && --t_countdown == 0) {
        t_failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

AllocationFailure::AllocationFailure(int nth) {
    t_failed = false;
    t_countdown = nth;
}

AllocationFailure::~AllocationFailure() { t_countdown = 0; }

bool AllocationFailure::happened() const { return t_failed; }

}  // namespace bridge_testing

void* operator new(std::size_t size) { return bridge_testing::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return bridge_testing::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return bridge_testing::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return bridge_testing::allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
