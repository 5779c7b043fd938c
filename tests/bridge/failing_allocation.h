// Running out of memory on purpose. While a failure is armed, one allocation of the calling
// thread through operator new, the Nth from the arming on, throws std::bad_alloc; other
// threads allocate as usual. The test program that holds this file gets its replacements of
// the global operator new and delete; unarmed they only allocate and free.
#pragma once

namespace bridge_testing {

class AllocationFailure {
public:
    // `nth` counts from 1.
    explicit AllocationFailure(int nth);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Whether the Nth allocation came and was refused; false when the work in between made
    // fewer allocations.
    bool happened() const;
};

}  // namespace bridge_testing
