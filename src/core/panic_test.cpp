/*
 * Checks the panic text, the hook and the guards around a body. The fixture installs a hook that
 * stores each report under a mutex and signals a condition variable, because reports may come from
 * worker threads. Tests then read a copy through wait_for.
 */
#include "core/panic.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/worker.h"

namespace orvexia {
namespace {

TEST(DescribePanic, HasTheLocationAndTheMessageOnItsOwnLine) {
    EXPECT_EQ(describe_panic({"src\\lib", 120, 17, "boom"}), "panicked at src\\lib:120:17:\nboom");
    EXPECT_EQ(describe_panic({"src/x.cpp", 3, 9, std::nullopt}), "panicked at src/x.cpp:3:9");
}

// Collects what reaches the process-wide hook during one test.
class PanicHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_panic_hook([this](const PanicInfo& info) {
            std::lock_guard lock(mutex_);
            seen_.push_back(info);
            changed_.notify_all();
        });
    }
    // The hook captures this, so it is taken out before the fixture is destroyed.
    void TearDown() override { set_panic_hook(nullptr); }

    std::vector<PanicInfo> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Gives up after five seconds and returns what has arrived, so callers must check the size
        // themselves.
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= count; });
        return seen_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PanicInfo> seen_;
};

TEST_F(PanicHookTest, APanicOnAWorkerIsReportedOnceAndEndsOnlyThatThread) {
    // The panic call must stay on the very next line, since its default argument records that
    // line.
    const unsigned line = __LINE__ + 1;
    spawn_detached("panicker", [] { panic("invariant broken"); });
    const auto seen = wait_for(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "invariant broken");
    EXPECT_EQ(seen[0].line, line);
    EXPECT_EQ(seen[0].file, "src/core/panic_test.cpp");  // relative to the repository
    // The process is still here and other threads keep running.
    std::atomic<bool> ran{false};
    spawn_detached("after", [&] { ran = true; });
    // Polls for about a second at least (500 times 2 ms) before the check fails.
    for (int i = 0; i < 500 && !ran; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(ran);
    EXPECT_EQ(wait_for(1).size(), 1u);
}

TEST_F(PanicHookTest, OtherExceptionsArePanicsToo) {
    EXPECT_FALSE(run_guarded([] { throw std::runtime_error("bad state"); }));
    EXPECT_FALSE(run_guarded([] { throw 42; }));
    EXPECT_TRUE(run_guarded([] {}));
    // run_guarded reports on the calling thread, so both reports are already stored; the body that
    // succeeds adds none.
    const auto seen = wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "bad state");
    EXPECT_EQ(seen[1].message, std::nullopt);  // a payload that is not text has no message
}

TEST_F(PanicHookTest, ExpectPanicsOnlyWhenTheConditionFails) {
    EXPECT_NO_THROW(expect(true, "fine"));
    EXPECT_THROW(expect(false, "not fine"), Panic);
}

}  // namespace
}  // namespace orvexia
