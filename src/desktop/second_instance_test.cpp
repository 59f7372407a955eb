#include "desktop/second_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "desktop/boot_safe.h"
#include "shell/single_instance.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

struct RecordingWindow final : MainWindow {
    std::vector<std::string> ops;
    bool fail = false;
    // Records the operation before it reports failure, so the list shows what was tried, not what
    // succeeded.
    std::expected<void, std::string> record(std::string op) {
        ops.push_back(std::move(op));
        if (fail)
            return std::unexpected(std::string("window gone"));
        return {};
    }
    std::expected<void, std::string> show() override { return record("show"); }
    std::expected<void, std::string> hide() override { return record("hide"); }
    std::expected<void, std::string> minimize() override { return record("minimize"); }
    std::expected<void, std::string> unminimize() override { return record("unminimize"); }
    std::expected<void, std::string> set_always_on_top(bool on) override {
        return record(on ? "on_top" : "not_on_top");
    }
    std::expected<void, std::string> set_focus() override { return record("focus"); }
};

struct RecordingEvents final : EventSink {
    std::vector<std::pair<std::string, Json>> emitted;
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
        emitted.emplace_back(std::string(event), payload);
        return std::unexpected(std::string("no page yet"));  // a failed emit is ignored
    }
};

// By default elevation is allowed but the relaunch is declined, so a plain launch goes through the
// relay and then falls back to the window.
struct ScriptedRelay final : ElevationRelay {
    bool allowed = true;
    bool starts = false;
    int asked = 0, relaunches = 0;
    bool auto_elevate_allowed() override {
        ++asked;
        return allowed;
    }
    std::expected<void, std::string> relaunch_elevated() override {
        ++relaunches;
        if (starts)
            return {};
        return std::unexpected(std::string("declined"));
    }
};

class SecondInstanceTest : public ::testing::Test {
  protected:
    // Boot-safe mode is set through a free function and outlives the fixture, so it is reset here
    // to keep one test from changing the next.
    void TearDown() override { set_boot_safe_mode(false); }
    void launch_again(MainWindow* window) {
        // The context is local to this call. That is enough because the inline runners finish the
        // attempt and its outcome before on_second_instance returns.
        SecondInstanceContext ctx{
            window, events,   relay,     [this](int code) { exits.push_back(code); },
            err,    attempts, run_inline};
        on_second_instance(ctx, {"orvexia.exe", "--boot-safe", "--minimized"}, "/somewhere");
    }
    static void run_inline(std::function<void()> work) { work(); }
    RecordingWindow window;
    RecordingEvents events;
    ScriptedRelay relay;
    ElevationRelayAttempts attempts{run_inline};
    std::vector<int> exits;
    std::ostringstream err;
};

// The order matters: the window is kept on top only while it takes the focus and is released as
// the last step, so it does not stay above other windows.
const std::vector<std::string> k_front = {"unminimize", "show", "on_top", "focus", "not_on_top"};

TEST_F(SecondInstanceTest, BringsTheWindowToTheFrontAndTellsThePageOnce) {
    launch_again(&window);
    EXPECT_EQ(window.ops, k_front);  // the second launch's --minimized is not used
    ASSERT_EQ(events.emitted.size(), 1u);
    EXPECT_EQ(events.emitted[0].first, "main-window-shown");
    EXPECT_TRUE(events.emitted[0].second.is_null());
    // The declined attempt is reported once, which shows that the relay was tried before the
    // window was raised.
    EXPECT_EQ(err.str(), "[orvexia] Administrator elevation: declined\n");
    EXPECT_TRUE(exits.empty());
}

TEST_F(SecondInstanceTest, AStartedRelayEndsThisInstance) {
    relay.starts = true;
    launch_again(&window);
    // The exit code is only recorded, so the test also sees that nothing runs after the exit call:
    // no window operation and no event.
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(window.ops.empty());
    EXPECT_TRUE(events.emitted.empty());
}

TEST_F(SecondInstanceTest, InBootSafeModeNoElevationIsAttempted) {
    set_boot_safe_mode(true);
    launch_again(&window);
    // Zero here means that boot-safe mode is checked before the relay is asked, not merely before
    // it is used.
    EXPECT_EQ(relay.asked, 0);
    EXPECT_EQ(relay.relaunches, 0);
    EXPECT_EQ(window.ops, k_front);
    EXPECT_EQ(events.emitted.size(), 1u);
}

TEST_F(SecondInstanceTest, FailingWindowOperationsAreAllStillTried) {
    window.fail = true;
    relay.allowed = false;
    launch_again(&window);
    EXPECT_EQ(window.ops, k_front);
    EXPECT_EQ(events.emitted.size(), 1u);
    // No attempt was made, so there is no elevation message, and failed window operations are not
    // written to the error stream either.
    EXPECT_EQ(err.str(), "");
}

TEST_F(SecondInstanceTest, WithoutAWindowOnlyTheEventIsSent) {
    relay.allowed = false;
    launch_again(nullptr);
    EXPECT_EQ(events.emitted.size(), 1u);
}

// A relay whose attempt stays open, as a consent prompt does, until the test
// answers it (or ten seconds pass).
class PromptingRelay final : public ElevationRelay {
  public:
    bool auto_elevate_allowed() override { return true; }
    std::expected<void, std::string> relaunch_elevated() override {
        std::unique_lock lock(mutex_);
        ++attempts_;
        // The increment comes first, so the peak includes this attempt: a second one overlapping
        // the first would raise it to 2.
        max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
        changed_.notify_all();
        // Waiting releases the mutex, so the test can read the counters and call answer()
        // meanwhile. The answer is never taken back, so a later attempt returns without waiting.
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return answered_; });
        --in_flight_;
        return std::unexpected(std::string("declined"));
    }
    void answer() {
        std::lock_guard lock(mutex_);
        answered_ = true;
        changed_.notify_all();
    }
    bool wait_for_attempts(int n) {
        std::unique_lock lock(mutex_);
        // Shares the condition variable with the open attempt, which is why both sides notify all
        // waiters and each wait has its own predicate.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return attempts_ >= n; });
    }
    int attempts() {
        std::lock_guard lock(mutex_);
        return attempts_;
    }
    int max_in_flight() {
        std::lock_guard lock(mutex_);
        return max_in_flight_;
    }
    bool idle() {
        std::lock_guard lock(mutex_);
        return in_flight_ == 0;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int attempts_ = 0, in_flight_ = 0, max_in_flight_ = 0;
    bool answered_ = false;
};

// A hundred launches in a burst, over the real single-instance socket, while
// the first one's prompt is up: every launch is handed over, one prompt is
// shown, and when it is declined the window comes forward once. A launch after
// that asks again.
TEST(SecondInstanceBurst, OneRelayAttemptAnswersTheLaunchesThatComeDuringIt) {
    orvexia::testing::TempDir tmp;
    const auto dir = tmp / "instance";
    PromptingRelay relay;
    RecordingWindow window;
    RecordingEvents events;
    std::ostringstream err;
    std::vector<int> exits;
    std::mutex threads_mutex;
    std::vector<std::thread> attempt_threads;
    // Each attempt gets a thread of its own, so the prompt can stay open while the handler goes on
    // to take further launches.
    ElevationRelayAttempts attempts{[&](std::function<void()> attempt) {
        std::lock_guard lock(threads_mutex);
        attempt_threads.emplace_back(std::move(attempt));
    }};
    // The event loop's queue, run by the test.
    std::mutex loop_mutex;
    std::vector<std::function<void()>> loop;
    const auto run_loop = [&] {
        std::vector<std::function<void()>> work;
        {
            // The queue is emptied under the lock but run outside it, so work that queues more
            // work does not deadlock. What it adds waits for the next run.
            std::lock_guard lock(loop_mutex);
            work.swap(loop);
        }
        for (auto& w : work)
            w();
    };
    SecondInstanceContext ctx{&window,
                              events,
                              relay,
                              [&](int code) { exits.push_back(code); },
                              err,
                              attempts,
                              [&](std::function<void()> work) {
                                  std::lock_guard lock(loop_mutex);
                                  loop.push_back(std::move(work));
                              }};
    std::atomic<int> delivered{0};
    auto first =
        shell::claim_single_instance(dir, {{"agent"}, "/"}, [&](shell::SecondLaunch launch) {
            ++delivered;
            on_second_instance(ctx, launch.args, launch.cwd);
        });
    ASSERT_TRUE(first && first->server);

    std::atomic<int> handed_over{0};
    std::vector<std::thread> launches;
    for (int i = 0; i < 100; ++i) {
        launches.emplace_back([&] {
            auto claim = shell::claim_single_instance(dir, {{"agent", "--again"}, "/"}, {});
            // A claim without a server means that another instance holds the place and took the
            // launch, so only real hand-overs are counted.
            if (claim && !claim->server)
                ++handed_over;
        });
    }
    for (auto& t : launches)
        t.join();
    EXPECT_EQ(handed_over.load(), 100);
    // A launch is handed over once its message is sent; the instance reads it
    // a moment later. Every one must have arrived before the prompt is answered.
    for (int i = 0; i < 2000 && delivered.load() < 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(delivered.load(), 100);
    ASSERT_TRUE(relay.wait_for_attempts(1));
    // A hundred launches arrived, but those that came while the first attempt was open got false
    // from start() and added no prompt.
    EXPECT_EQ(relay.attempts(), 1);
    EXPECT_TRUE(window.ops.empty()) << "the window waits for the prompt's answer";

    relay.answer();
    for (int i = 0; i < 1000 && !relay.idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The relay counts as idle before relaunch_elevated() has returned, so its outcome may not be
    // queued yet. This waits for the queue itself, for about five seconds at most.
    const auto wait_for_loop_work = [&] {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard lock(loop_mutex);
                if (!loop.empty())
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    wait_for_loop_work();
    run_loop();
    EXPECT_EQ(err.str(), "[orvexia] Administrator elevation: declined\n");
    EXPECT_EQ(window.ops, k_front);
    EXPECT_EQ(events.emitted.size(), 1u);

    // A launch after the answer is a new one.
    ASSERT_TRUE(shell::claim_single_instance(dir, {{"agent"}, "/"}, {}));
    // Needs the first attempt's failure to have cleared the in-flight mark. Otherwise start()
    // would refuse and the count would stay at 1.
    ASSERT_TRUE(relay.wait_for_attempts(2));
    wait_for_loop_work();
    run_loop();
    // Two attempts were made, yet the peak is still 1, so they ran one after the other.
    EXPECT_EQ(relay.max_in_flight(), 1);
    EXPECT_TRUE(exits.empty());
    // One full round of five operations for each declined attempt, ten in all.
    EXPECT_EQ(window.ops.size(), 2 * k_front.size());

    // The server goes first, so that no new attempt thread is added while the list is walked
    // without its lock.
    first->server.reset();  // no hand-over reaches the context any more
    for (auto& t : attempt_threads)
        t.join();
}

}  // namespace
}  // namespace orvexia
