// The shared token pointer: one deletion, at the last release, whatever the copies did.
#include <gtest/gtest.h>

#include "sh_ptr.h"

namespace {

// Each destruction adds one to the caller's counter, so a test reads how many times sh_ptr deleted
// the object and when.
struct Counted {
    explicit Counted(int* deletions) : deletions(deletions) {}
    virtual ~Counted() { ++*deletions; }
    int* deletions;
};

TEST(ShPtrTest, CopiedTwiceDestroyedThreeTimesDeletesOnceAtTheLast) {
    int deletions = 0;
    {
        sh_ptr<Counted> first(new Counted(&deletions));
        {
            sh_ptr<Counted> second(first);
            sh_ptr<Counted> third = second;
            EXPECT_EQ(third.get(), first.get());
        }
        // Two of three holders went out of scope; first still holds the object, so nothing is
        // deleted yet.
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(ShPtrTest, SelfAssignmentKeepsTheObjectAndItsCount) {
    int deletions = 0;
    {
        sh_ptr<Counted> only(new Counted(&deletions));
        sh_ptr<Counted>& alias = only;
        // Source and target are one pointer here: releasing before taking would delete an object
        // still held.
        only = alias;
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(only->deletions, &deletions);
    }
    // One release was enough: the self-assignment left the count at one.
    EXPECT_EQ(deletions, 1);
}

TEST(ShPtrTest, AssignmentReleasesTheOldObjectAndSharesTheNew) {
    int oldDeletions = 0;
    int newDeletions = 0;
    sh_ptr<Counted> target(new Counted(&oldDeletions));
    {
        sh_ptr<Counted> source(new Counted(&newDeletions));
        target = source;
        // Target held the old object's only reference, so assigning over it deletes that object at
        // once.
        EXPECT_EQ(oldDeletions, 1);
    }
    EXPECT_EQ(newDeletions, 0);
    // Assigning an empty pointer releases target's last reference to the new object.
    target = sh_ptr<Counted>();
    EXPECT_EQ(newDeletions, 1);
}

TEST(ShPtrTest, BuiltFromNullDeletesNothing) {
    sh_ptr<Counted> empty;
    EXPECT_EQ(empty.get(), nullptr);
    sh_ptr<Counted> copy(empty);
    EXPECT_EQ(copy.get(), nullptr);
}

}  // namespace
