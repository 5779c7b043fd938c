// The recursive module lock and its scoped holder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "CriticalSection.h"

namespace {

using BRNC::APDUSupport::CAutoCSLock;

// Each test gets a freshly initialised section, deleted afterwards.
class CriticalSectionTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeCriticalSection(&cs); }
    void TearDown() override { DeleteCriticalSection(&cs); }

    // Whether another thread can take the section right now.
    bool freeForOthers() {
        // The probe runs on a separate thread because the section is recursive: the owning thread
        // would always get in again.
        int entered = 0;
        std::thread other([&] {
            entered = TryEnterCriticalSection(&cs);
            if (entered) LeaveCriticalSection(&cs);
        });
        other.join();
        return entered != 0;
    }

    _RTL_CRITICAL_SECTION cs;
};

// Entries are counted: after two enters and one leave the section is still held.
TEST_F(CriticalSectionTest, EnteredTwiceIsFreeOnlyAfterLeavingTwice) {
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(freeForOthers());
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(freeForOthers());
}

TEST_F(CriticalSectionTest, WaitingThreadProceedsOnceTheHolderLeaves) {
    std::atomic<bool> proceeded{false};
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::thread waiter([&] {
        EnterCriticalSection(&cs);
        proceeded = true;
        LeaveCriticalSection(&cs);
    });
    LeaveCriticalSection(&cs);
    // The pause gives the waiter time to try; it must still be blocked, since one entry remains.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(proceeded.load());
    LeaveCriticalSection(&cs);
    waiter.join();
    EXPECT_TRUE(proceeded.load());
}

TEST_F(CriticalSectionTest, ExceptionInsideAScopedHolderLeavesTheSection) {
    // Both scoped holders unwind, so both nested entries are left.
    EXPECT_THROW(
        {
            CAutoCSLock outer(cs);
            CAutoCSLock inner(cs);
            throw std::runtime_error("inside");
        },
        std::runtime_error);
    EXPECT_TRUE(freeForOthers());
}

TEST_F(CriticalSectionTest, TimedWaitGivesUpWhileAnotherThreadHoldsIt) {
    EnterCriticalSection(&cs);
    unsigned long result = 0;
    std::thread other([&] {
        // The timed wait gives up after 10 ms while the main thread holds the section; a result of
        // 0 means it got in and must leave.
        result = WaitForSingleObject(&cs, 10);
        if (result == 0) LeaveCriticalSection(&cs);
    });
    other.join();
    LeaveCriticalSection(&cs);
    EXPECT_EQ(result, 0x102u);
    // Once the section is free, the same wait succeeds and holds it, hence the leave that follows.
    EXPECT_EQ(WaitForSingleObject(&cs, 10), 0u);
    LeaveCriticalSection(&cs);
}

}  // namespace
