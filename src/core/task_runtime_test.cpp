#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace orvexia {
namespace {

class TaskRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_panic_hook([this](const PanicInfo&) { ++panics; });
    }
    void TearDown() override {
        runtime.shutdown();
        set_panic_hook(nullptr);
    }
    std::atomic<int> panics{0};
    TaskRuntime runtime{2, 2};
};

TEST_F(TaskRuntimeTest, BlockingJobsReturnTheirValueOrTheJoinError) {
    EXPECT_EQ(runtime.run_blocking([] { return 41 + 1; }), 42);
    const auto failed = runtime.run_blocking([]() -> int { panic("collector broke"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "task panicked with message \"collector broke\"");
    EXPECT_EQ(panics.load(), 1);
    EXPECT_TRUE(runtime.run_blocking([] {}));
}

TEST_F(TaskRuntimeTest, APanickingTaskDoesNotStopTheRuntime) {
    std::promise<void> done;
    runtime.spawn([] { panic("task failed"); });
    runtime.spawn([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(TaskRuntimeTest, TimersRunAfterTheirDelay) {
    std::promise<std::chrono::steady_clock::duration> fired;
    const auto start = std::chrono::steady_clock::now();
    runtime.after(Millis(30), [&] { fired.set_value(std::chrono::steady_clock::now() - start); });
    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_GE(f.get(), Millis(30));
}

}  // namespace
}  // namespace orvexia
