// Allocations that fail on demand, as on an exhausted heap: the test program's operator new
// goes through here, and on a thread that armed a failure the chosen allocation raises
// std::bad_alloc. Other threads, and the armed thread once its failure has come, allocate as
// ever, so that the code that unwinds after the failure runs as it would.
#pragma once

namespace bridge_testing {

class FailingAllocation {
public:
    // The allocation after the next `spared` on this thread fails.
    explicit FailingAllocation(unsigned long spared);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the allocation chosen came, and failed.
    bool failed() const;
};

}  // namespace bridge_testing
