/*
 * Replaces the global operator new and delete with malloc and free, with one allocation on an
 * armed thread made to throw std::bad_alloc. FailingAllocation sets a thread-local count of
 * allocations to spare. Each allocation lowers it, and the one that finds it at zero disarms and
 * throws. The nothrow forms turn that throw into a null result.
 */
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations the armed thread makes before the failing one; negative while none is armed.
thread_local long t_spared = -1;
thread_local bool t_failed = false;

void* allocate(std::size_t size) {
    // With spared 2, the first two allocations pass and the third throws; with spared 0, the next
    // one throws.
    if (t_spared == 0) {
        // Disarmed before throwing, so the code that unwinds can allocate as usual.
        t_spared = -1;
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_spared > 0) --t_spared;
    if (size == 0) size = 1;
    // The usual operator new loop: the installed new handler is called and malloc retried, and the
    // loop throws only when no handler is set.
    for (;;) {
        if (void* memory = std::malloc(size)) return memory;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

namespace bridge_testing {

FailingAllocation::FailingAllocation(unsigned long spared) {
    t_spared = static_cast<long>(spared);
    t_failed = false;
}

FailingAllocation::~FailingAllocation() { t_spared = -1; }

bool FailingAllocation::failed() const { return t_failed; }

}  // namespace bridge_testing

// Every form but the aligned ones, which the runtime keeps, so that what one form allocates
// any form frees.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
