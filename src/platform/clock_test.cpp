/*
 * Exercises ManualClock and the Unix-time helpers. The timer test runs on one thread; the sleeper
 * test pairs a real thread with the manual clock, so it must wait for that thread to be asleep
 * before moving time.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvexia {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, RunsTimersInDueOrderWhenAdvanced) {
    ManualClock clock;
    std::vector<std::string> fired;
    clock.after(90s, [&] { fired.push_back("usb"); });
    clock.after(5s, [&] {
        fired.push_back("boot");
        clock.after(30s, [&] { fired.push_back("boot+30"); });  // timers may schedule timers
    });
    clock.after(60s, [&] { fired.push_back("update"); });
    // "boot" runs with the clock at 5s, so its nested timer is due at 35s, inside this advance;
    // "update" at 60s is not.
    clock.advance(59s);
    EXPECT_EQ(fired, (std::vector<std::string>{"boot", "boot+30"}));
    // 59s + 31s = 90s, exactly when "usb" is due: a timer due at the end of an advance still runs.
    clock.advance(31s);
    EXPECT_EQ(fired, (std::vector<std::string>{"boot", "boot+30", "update", "usb"}));
    EXPECT_EQ(clock.elapsed(), 90s);
    EXPECT_EQ(clock.pending_timers(), 0u);
}

TEST(ManualClock, SleepingThreadsWakeWhenTimePassesTheirDeadline) {
    ManualClock clock;
    std::atomic<int> wakes{0};
    std::thread sleeper([&] {
        clock.sleep_for(45s);
        ++wakes;
        clock.sleep_for(30s);
        ++wakes;
    });
    // Moving time before the thread sleeps would make its 45s count from a later start.
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(44s);
    // A real pause, giving a wrongly woken thread the chance to show itself one second early.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(wakes.load(), 0);
    ASSERT_TRUE(clock.advance_to_next());
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    EXPECT_EQ(wakes.load(), 1);
    clock.advance(30s);
    sleeper.join();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(clock.requested_delays(), (std::vector<Millis>{45s, 30s}));
}

TEST(UnixTime, IsZeroBeforeTheEpoch) {
    EXPECT_EQ(unix_seconds(SystemTime{} - 1s), 0u);
    EXPECT_EQ(unix_millis(SystemTime{} + 1500ms), 1500u);
    // Part seconds are cut off, not rounded: 1500ms gives 1.
    EXPECT_EQ(unix_seconds(SystemTime{} + 1500ms), 1u);
}

}  // namespace
}  // namespace orvexia
