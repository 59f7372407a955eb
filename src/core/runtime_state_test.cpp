/*
 * Pins the values a new state starts with, using a manual clock so that the last-check text is
 * exact.
 */
#include "core/runtime_state.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(RuntimeUiState, StartsWithTheDocumentedValues) {
    // The 999 milliseconds show that the fraction is dropped, not rounded up: 1733000000 is
    // expected.
    ManualClock clock(SystemTime{} + std::chrono::milliseconds(1'733'000'000'999));
    const auto state = new_runtime_ui_state(clock);
    EXPECT_FALSE(state->usb_monitor_enabled->load());
    // The first * unwraps the lock result, the second the guard, which leaves the optional itself
    // to test.
    EXPECT_FALSE(**state->usb_baseline->lock());  // absent, not an empty map
    EXPECT_TRUE((*state->usb_events->lock())->empty());
    const UsbStatus status = **state->usb_status->lock();
    EXPECT_EQ(status, (UsbStatus{false, {}, 0, 0, "1733000000"}));
    EXPECT_FALSE(**state->tray.lock());
    EXPECT_TRUE(state->minimize_to_tray.load());
    EXPECT_FALSE(state->critical_threat.load());
    EXPECT_FALSE(state->network_isolated.load());
}

TEST(RuntimeUiState, ClockBeforeTheEpochGivesZero) {
    ManualClock clock(SystemTime{} - std::chrono::hours(1));
    EXPECT_EQ((*new_runtime_ui_state(clock)->usb_status->lock())->last_check, "0");
}

}  // namespace
}  // namespace orvexia
