/*
 * Exercises queueing, status reads and the monitor switch on a fresh runtime state for each test,
 * with a hand-moved clock so that timestamps are exact. Tests put values straight into the locked
 * members, call one of the functions, then read the members back. Poisoned locks are made by
 * letting an exception escape while a guard is held.
 */
#include "posture/usb_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvexia {
namespace {

using namespace std::chrono_literals;

UsbStorageDevice stick(const std::string& id) {
    return {"Kingston DataTraveler", id, "OK"};
}

// The clock is declared before the state because members are built in declaration order and the
// state is created from the clock.
class UsbQueueTest : public ::testing::Test {
  protected:
    ManualClock clock{SystemTime{} + 1'700'000'000'123ms};
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
    // Returns a copy, and the temporary guard is gone when the call ends, so a test can push again
    // without blocking. The queue must not be poisoned, as the lock result is dereferenced
    // unchecked.
    std::vector<UsbPortalEvent> events() { return **state->usb_events->lock(); }
    void poison(auto& lockable) {
        try {
            // The guard has to be alive when the exception is thrown: its destruction during
            // unwinding is what poisons the lock.
            auto guard = lockable.lock();
            throw std::runtime_error("holder died");
        } catch (const std::runtime_error&) {
        }
    }
};

TEST_F(UsbQueueTest, EventsCarryTheDeviceAndASourceKeyWithTheQueueTime) {
    push_usb_event(*state->usb_events, "INSERT", stick("USBSTOR\\DISK&VEN_KINGSTON\\1"),
                   "2023-11-14T22:13:20Z", clock);
    // Both events share the same occurred_at text, so the 7 ms step shows up in source_key alone:
    // ...123 becomes ...130.
    clock.advance(7ms);
    push_usb_event(*state->usb_events, "REMOVE", stick("VOL:E"), "2023-11-14T22:13:20Z", clock);
    const auto queued = events();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].source_key, "usb:INSERT:USBSTOR\\DISK&VEN_KINGSTON\\1:1700000000123");
    EXPECT_EQ(queued[1].source_key, "usb:REMOVE:VOL:E:1700000000130");
    EXPECT_EQ(queued[0].occurred_at, queued[1].occurred_at);
    EXPECT_EQ(to_json_text(to_ordered_json(queued[1])),
              R"({"kind":"REMOVE","deviceName":"Kingston DataTraveler","instanceId":"VOL:E",)"
              R"("serialNumber":null,"occurredAt":"2023-11-14T22:13:20Z",)"
              R"("sourceKey":"usb:REMOVE:VOL:E:1700000000130"})");
}

TEST_F(UsbQueueTest, KeepsTheNewest200InPushOrder) {
    // 250 pushes exceed the cap by 50, so id0 to id49 go and id50 becomes the front.
    for (int i = 0; i < 250; ++i) {
        push_usb_event(*state->usb_events, "INSERT", stick("id" + std::to_string(i)), "t", clock);
    }
    const auto queued = events();
    ASSERT_EQ(queued.size(), 200u);
    EXPECT_EQ(queued.front().instance_id, "id50");
    EXPECT_EQ(queued.back().instance_id, "id249");
}

TEST_F(UsbQueueTest, APoisonedQueueDropsTheEventAndAPoisonedStatusIsReported) {
    poison(*state->usb_events);
    push_usb_event(*state->usb_events, "INSERT", stick("x"), "t", clock);  // no crash, no throw
    poison(*state->usb_status);
    const auto status = get_usb_status(*state);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "USB lock error: poisoned lock: another task failed inside");
    // The switch is stored before any lock is tried, so it reads true below although the status
    // update was skipped. Switching on does not touch the poisoned queue.
    EXPECT_EQ(set_usb_monitor_enabled(*state, true, clock), "ok");  // skips the broken step
    EXPECT_TRUE(state->usb_monitor_enabled->load());
}

TEST_F(UsbQueueTest, StatusRightAfterStart) {
    // last_check is in whole seconds: the clock's 1700000000123 ms gives 1700000000.
    EXPECT_EQ(to_json_text(to_ordered_json(get_usb_status(*state).value())),
              R"({"policy_active":false,"connected_storage_devices":[],"blocked_count":0,)"
              R"("allowed_count":0,"last_check":"1700000000","last_scan":"none"})");
}

TEST_F(UsbQueueTest, SwitchingOffClearsStatusBaselineAndQueue) {
    **state->usb_status->lock() = UsbStatus{true, {stick("a"), stick("b")}, 2, 0, "1"};
    **state->usb_baseline->lock() = UsbInventory{{"a", stick("a")}, {"b", stick("b")}};
    push_usb_event(*state->usb_events, "INSERT", stick("a"), "t", clock);
    // Moves the clock from second 1700000000 to 1700000010, which proves that last_check was
    // rewritten by the switch and not left at "1".
    clock.advance(10s);

    EXPECT_EQ(set_usb_monitor_enabled(*state, false, clock), "ok");
    EXPECT_FALSE(state->usb_monitor_enabled->load());
    EXPECT_EQ(get_usb_status(*state).value(), (UsbStatus{false, {}, 0, 0, "1700000010"}));
    EXPECT_FALSE(**state->usb_baseline->lock());
    EXPECT_TRUE(events().empty());
}

TEST_F(UsbQueueTest, SwitchingOnKeepsPendingEventsAndDevicesButStartsANewBaseline) {
    **state->usb_status->lock() = UsbStatus{false, {stick("a")}, 1, 0, "1"};
    **state->usb_baseline->lock() = UsbInventory{{"a", stick("a")}};
    push_usb_event(*state->usb_events, "INSERT", stick("a"), "t", clock);

    EXPECT_EQ(set_usb_monitor_enabled(*state, true, clock), "ok");
    const UsbStatus status = get_usb_status(*state).value();
    EXPECT_TRUE(status.policy_active);
    EXPECT_EQ(status.connected_storage_devices.size(), 1u);
    EXPECT_EQ(status.blocked_count, 1u);
    // An absent baseline is different from an empty inventory: the optional itself must be reset.
    EXPECT_FALSE(**state->usb_baseline->lock());
    EXPECT_EQ(events().size(), 1u);
}

// The page switches monitoring on at every start; a scan result already known
// stays known until the switch really changes.
TEST_F(UsbQueueTest, OnlyARealSwitchForgetsHowTheLastScanWent) {
    set_usb_monitor_enabled(*state, true, clock);
    (*state->usb_status->lock())->last_scan = "failed";
    // On to on is no change, so "failed" survives, while the later off and the off to on step each
    // reset it to "none".
    set_usb_monitor_enabled(*state, true, clock);
    EXPECT_EQ(get_usb_status(*state).value().last_scan, "failed");
    set_usb_monitor_enabled(*state, false, clock);
    EXPECT_EQ(get_usb_status(*state).value().last_scan, "none");
    (*state->usb_status->lock())->last_scan = "ok";
    set_usb_monitor_enabled(*state, true, clock);
    EXPECT_EQ(get_usb_status(*state).value().last_scan, "none");
}

}  // namespace
}  // namespace orvexia
