/*
 * Tests the watchdog against scripted tool output and a controlled clock. The tick tests call
 * wazuh_watchdog_tick() directly and compare the whole text on the error stream, the attempt count
 * and the tool calls. One holds the operation lock to see where a tick waits. The last test runs
 * the real detached threads and moves a manual clock, waiting for a sleeping thread before each
 * look at the results.
 */
#include "wazuh/watchdog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "wazuh/operation_lock.h"
#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::call_lines;
using testing::exited;
using testing::FakeProcessRunner;
using testing::k_net_start;
using testing::k_running_output;
using testing::k_sc_query;
using testing::k_stopped_output;

const std::string k_ok = "[orvexia][watchdog] WazuhSvc OK\n";
std::string attempt(int n) {
    return "[orvexia][watchdog] WazuhSvc not running \u2014 restart attempt #" + std::to_string(n) +
           "\n";
}
std::string after(bool running) {
    return std::string("[orvexia][watchdog] After restart: running=") +
           (running ? "true" : "false") + "\n";
}

// One scripted machine per test. `attempts` is kept across ticks, as the loop does, and both
// runner seams are the same fake, so it records the calls of both.
struct Bench {
    FakeProcessRunner runner;
    testing::RecordingClock clock;
    testing::FakeVerifier verifier;
    testing::FixedProgramFiles folders{std::nullopt, std::nullopt};
    WazuhSystem system{runner, runner, clock, folders, verifier};
    std::ostringstream err;
    std::uint32_t attempts = 0;
    void tick() { wazuh_watchdog_tick(system, err, attempts); }
};

// Four ticks use six query results, because a tick that finds the service down asks twice:
// running; stopped, stopped; running; stopped, running. That gives 1 + 2 + 1 + 2.
TEST(WazuhWatchdogTick, CountsEveryFailedCheckAndNeverResets) {
    Bench b;
    for (const auto& out : {k_running_output, k_stopped_output, k_stopped_output, k_running_output,
                            k_stopped_output, k_running_output}) {
        b.runner.script_output(tool::sc, k_sc_query, 0, out);
    }
    // The first start fails and the second succeeds. The failure's own text is not printed; it
    // shows only as running=false.
    b.runner.script_output(tool::net, k_net_start, 2, "", "System error 1053");
    b.runner.script_output(tool::net, k_net_start, 0, "");
    for (int i = 0; i < 4; ++i)
        b.tick();
    EXPECT_EQ(b.err.str(), k_ok + attempt(1) + after(false) + k_ok + attempt(2) + after(true));
    EXPECT_EQ(b.attempts, 2u);
    const auto lines = call_lines(b.runner);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "net start WazuhSvc"), 2);
}

TEST(WazuhWatchdogTick, WithoutAnAgentEveryCheckIsAnAttempt) {
    Bench b;  // nothing scripted: sc and net cannot start
    b.tick();
    b.tick();
    EXPECT_EQ(b.err.str(), attempt(1) + after(false) + attempt(2) + after(false));
}

// The check itself needs no lock; only the start waits for another Wazuh
// operation, so that it never lands between an install's stop and its key import.
TEST(WazuhWatchdogTick, OnlyItsStartWaitsForTheWazuhOperationLock) {
    Bench b;
    b.runner.script_output(tool::sc, k_sc_query, 0, k_stopped_output);
    b.runner.script_output(tool::net, k_net_start, 0, "");
    // Taken before the thread starts, so the tick cannot reach its start ahead of the lock.
    testing::HeldOperationLock install;
    std::thread watchdog([&] { b.tick(); });
    // Bounds the wait, so a tick that makes no call fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (b.runner.calls().empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives a tick that ignored the lock time to reach `net start`; checking at once could pass
    // too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(call_lines(b.runner), std::vector<std::string>{"sc query WazuhSvc"});
    // Must come before join(): the tick is waiting for this lock and could not end.
    install.release();
    watchdog.join();
    EXPECT_EQ(
        call_lines(b.runner),
        (std::vector<std::string>{"sc query WazuhSvc", "net start WazuhSvc", "sc query WazuhSvc"}));
}

TEST(WazuhServiceStarter, FirstCheckComesThirtySecondsAfterTheStart) {
    // The threads are detached and live on after the test, so their seams do too.
    auto* clock = new ManualClock;
    auto* runner = new FakeProcessRunner;
    auto* verifier = new testing::FakeVerifier;
    auto* folders = new testing::FixedProgramFiles(std::nullopt, std::nullopt);
    auto* err = new std::ostringstream;
    runner->script_output(tool::sc, k_sc_query, 0, k_running_output);
    const WazuhSystem system{*runner, *runner, *clock, *folders, *verifier};

    spawn_wazuh_service_starter(system, *err, std::chrono::seconds(45));
    // The thread must already be asleep, or the clock would move before its 45 seconds had begun.
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    // One second short of the delay, so nothing may be printed yet; the next second completes it.
    clock->advance(std::chrono::seconds(44));
    EXPECT_EQ(err->str(), "");
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(clock->wait_for_sleepers(1));  // the watchdog's first wait
    EXPECT_EQ(err->str(),
              "[orvexia][watchdog] Starting Wazuh service watchdog (check every 30s)\n");

    clock->advance(std::chrono::seconds(29));
    EXPECT_TRUE(runner->calls().empty());
    clock->advance(std::chrono::seconds(1));
    // The loop sleeps again only after its tick, so a new sleeper means the check is finished and
    // its output can be read.
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_EQ(
        err->str(),
        "[orvexia][watchdog] Starting Wazuh service watchdog (check every 30s)\n" + k_ok + k_ok);
    // The starter's delay, then three watchdog waits for two checks: the third wait is the one
    // still pending.
    EXPECT_EQ(clock->requested_delays(),
              (std::vector<Millis>{std::chrono::seconds(45), std::chrono::seconds(30),
                                   std::chrono::seconds(30), std::chrono::seconds(30)}));
}

}  // namespace
}  // namespace orvexia
