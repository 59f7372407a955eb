/*
 * Tests that a guard poisons its lock when an exception thrown during its lifetime destroys it,
 * but not when the exception was already unwinding as the lock was taken.
 */
#include "core/poisonable.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvexia {
namespace {

TEST(Poisonable, AHolderThatDiesByAPanicPoisonsTheLock) {
    Poisonable<int> value(1);
    {
        // The guard must go out of scope before the next lock(): the mutex is not recursive.
        auto guard = value.lock();
        ASSERT_TRUE(guard);
        **guard = 2;
    }
    EXPECT_FALSE(value.is_poisoned());
    try {
        auto guard = value.lock();
        **guard = 3;
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.is_poisoned());
    const auto again = value.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), "poisoned lock: another task failed inside");
}

TEST(Poisonable, LockingDuringUnrelatedUnwindingDoesNotPoison) {
    Poisonable<int> value;
    struct LocksInDestructor {
        Poisonable<int>& v;
        ~LocksInDestructor() {
            // Taken and released entirely while another exception unwinds.
            if (auto g = v.lock())
                **g = 5;
        }
    };
    try {
        // The guard taken in the destructor counts one uncaught exception at both lock and
        // release, so the count has not risen.
        LocksInDestructor l{value};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(value.is_poisoned());
}

}  // namespace
}  // namespace orvexia
