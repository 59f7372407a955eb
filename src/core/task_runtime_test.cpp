/*
 * Tests the runtime and its blocking pool with real threads, and waits on a manual clock.
 * Coroutines defined beside the tests are run through block_on() or start(), and their results
 * come back through futures. Where no future tells that another thread has got far enough, a test
 * polls with a bounded number of short sleeps, so a failure shows as a wrong value and not as a
 * hang.
 */
#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace orvexia {
namespace {

using Clock = std::chrono::steady_clock;

// The hook writes to `panics` from worker and pool threads. TearDown therefore stops the runtime
// before it removes the hook, and `panics` is declared first so that it outlives `runtime`.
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

Task<std::expected<int, std::string>> blocking_value(TaskRuntime& rt) {
    co_return co_await rt.blocking([] { return 41 + 1; });
}

Task<std::expected<int, std::string>> blocking_panic(TaskRuntime& rt) {
    // The explicit int is needed: the body returns nothing, so the type would be deduced as void
    // and the outcome would not convert to expected<int, ...>.
    co_return co_await rt.blocking([]() -> int { panic("collector broke"); });
}

Task<std::string> offload_panic_caught(TaskRuntime& rt) {
    try {
        co_await rt.offload([] { panic("client broke"); });
    } catch (const Panic& p) {
        co_return *p.info().message;
    }
    co_return "not thrown";
}

TEST_F(TaskRuntimeTest, BlockingJobsReturnTheirValueOrTheJoinError) {
    EXPECT_EQ(runtime.block_on(blocking_value(runtime)), 42);
    const auto failed = runtime.block_on(blocking_panic(runtime));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "task panicked with message \"collector broke\"");
    // run_as_job() reports before it returns the error text, so the count is settled once
    // block_on() returns and needs no polling.
    EXPECT_EQ(panics.load(), 1);
    // An offloaded job's exception continues in the task, unreported by the pool.
    EXPECT_EQ(runtime.block_on(offload_panic_caught(runtime)), "client broke");
    EXPECT_EQ(panics.load(), 1);
}

Task<void> panicking_task() {
    panic("task failed");
    // Never reached, but it makes this function a coroutine. Without it the panic would be thrown
    // in the test's own thread, at the call.
    co_return;
}

TEST_F(TaskRuntimeTest, APanickingTaskDoesNotStopTheRuntime) {
    std::promise<void> done;
    runtime.spawn([] { panic("task failed"); });
    runtime.spawn(panicking_task());
    runtime.spawn([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The third task may finish on one worker while the other is still reporting a panic, so the
    // count can lag behind `done`.
    for (int i = 0; i < 500 && panics.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(panics.load(), 2);
}

TEST_F(TaskRuntimeTest, TimersRunAfterTheirDelay) {
    std::promise<Clock::duration> fired;
    const auto start = Clock::now();
    runtime.after(Millis(30), [&] { fired.set_value(Clock::now() - start); });
    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_GE(f.get(), Millis(30));
}

Task<int> waits_then_answers(Scheduler& waits, std::atomic<int>& stage) {
    stage = 1;
    co_await wait_for(waits, Millis{1'100});
    stage = 2;
    co_await wait_for(waits, Millis{1'600});
    co_return 7;
}

TEST_F(TaskRuntimeTest, WaitsOnAManualClockEndOnlyWhenItIsAdvanced) {
    ManualClock manual;
    std::atomic<int> stage = 0;
    auto answer = runtime.start(waits_then_answers(manual, stage));
    // start() may return before a worker has run the task as far as its first wait. The stage is
    // set before that wait, so a pending timer also means stage 1.
    for (int i = 0; i < 1000 && manual.pending_timers() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(manual.pending_timers(), 1u);
    EXPECT_EQ(stage.load(), 1);
    // 1,099 ms is one short of the 1,100 asked for; the next single millisecond completes it.
    manual.advance(Millis{1'099});
    EXPECT_EQ(stage.load(), 1);
    manual.advance(Millis{1});
    // The resumed task runs on a worker again. It sets stage 2 and then registers its second wait,
    // so a new pending timer shows that both have happened.
    for (int i = 0; i < 1000 && manual.pending_timers() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(answer.wait_for(Millis{0}), std::future_status::timeout);
    manual.advance(Millis{1'600});
    EXPECT_EQ(answer.get(), 7);
    EXPECT_EQ(manual.requested_delays(), (std::vector<Millis>{Millis{1'100}, Millis{1'600}}));
}

Task<Clock::time_point> slow_job(TaskRuntime& rt, Millis how_long) {
    co_await rt.offload([how_long] { std::this_thread::sleep_for(how_long); });
    co_return Clock::now();
}

Task<Clock::time_point> slow_wait(TaskRuntime& rt, Millis how_long) {
    co_await wait_for(rt, how_long);
    co_return Clock::now();
}

Task<Clock::time_point> fast_task() {
    co_return Clock::now();
}

// Far more slow tasks than workers, half of them on the blocking pool and half
// waiting on timers: a timer and a quick task still run long before any slow
// one ends (with the slow ones holding the two workers, both would wait a second).
TEST(TaskRuntimeLoad, SlowTasksHoldNoWorker) {
    // Two workers, but the default limit for the pool, so the eight blocking jobs can each have a
    // thread.
    TaskRuntime rt(2);
    std::vector<std::future<Clock::time_point>> slow;
    const auto started = Clock::now();
    for (int i = 0; i < 8; ++i) {
        slow.push_back(rt.start(slow_job(rt, Millis{1'000})));
        slow.push_back(rt.start(slow_wait(rt, Millis{1'000})));
    }
    // Gives the slow tasks time to start and would let them occupy both workers if their waits
    // held a thread.
    std::this_thread::sleep_for(Millis{50});

    std::promise<Clock::time_point> fired;
    rt.after(Millis{250}, [&] { fired.set_value(Clock::now()); });
    const auto quick = rt.start(fast_task()).get();
    const auto timer = fired.get_future().get();

    auto first_slow = Clock::time_point::max();
    // After this loop all sixteen tasks have ended. Eight jobs of one second take about 1 s side
    // by side but 4 s two at a time, and the 2.5 s limit below tells these apart.
    for (auto& f : slow)
        first_slow = std::min(first_slow, f.get());
    EXPECT_LT(quick, first_slow);
    EXPECT_LT(timer, first_slow);
    // The eight jobs ran side by side, not two at a time.
    EXPECT_LT(Clock::now() - started, Millis{2'500});
}

TEST(BlockingPool, GrowsToTheWorkAndRetiresIdleThreads) {
    BlockingPool pool(3, Millis{50});
    std::latch release(1);
    std::atomic<int> ran = 0;
    for (int i = 0; i < 5; ++i) {
        // Each job blocks on the latch, so no thread becomes free for the next one and the pool
        // has to grow.
        ASSERT_TRUE(pool.post([&] {
            release.wait();
            ++ran;
        }));
    }
    EXPECT_EQ(pool.threads(), 3u);  // capped; the rest wait for a free thread
    release.count_down();
    for (int i = 0; i < 1000 && (ran.load() < 5 || pool.threads() > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(pool.threads(), 0u);

    // Shutdown drops what has not started and waits for what runs.
    BlockingPool one(1);
    std::latch hold(1);
    std::promise<void> running;
    std::atomic<bool> queued_ran = false;
    ASSERT_TRUE(one.post([&] {
        running.set_value();
        hold.wait();
    }));
    // Wait until the first job occupies the only thread; the next one posted then has to stay in
    // the queue.
    running.get_future().wait();
    ASSERT_TRUE(one.post([&] { queued_ran = true; }));
    std::thread stopper([&] { one.shutdown(); });
    // A refused post shows that shutdown has begun. Only then may the first job be released, or
    // its thread could go on to the queued one and set `queued_ran`.
    while (one.post([] {}))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hold.count_down();
    stopper.join();
    EXPECT_FALSE(queued_ran.load());
    EXPECT_EQ(one.threads(), 0u);
}

}  // namespace
}  // namespace orvexia
