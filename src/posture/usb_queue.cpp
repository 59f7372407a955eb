/*
 * Appends USB events to a bounded, lock-guarded list and lets a caller read or switch the
 * monitoring state kept in RuntimeUiState. Status, baseline and events each have their own lock,
 * whose result is tested before use: reading the status turns a failed lock into an error text,
 * while queueing and switching skip the step concerned and carry on.
 */
#include "posture/usb_queue.h"

#include <fmt/format.h>

namespace orvexia {

void push_usb_event(UsbEventQueue& events, std::string_view kind, const UsbStorageDevice& device,
                    std::string_view occurred_at, const Clock& clock) {
    // Read before waiting for the lock, so a busy queue does not shift the time in source_key.
    const auto millis = unix_millis(clock.now());
    UsbPortalEvent event{
        .kind = std::string(kind),
        .device_name = device.name,
        .instance_id = device.device_id,
        .serial_number = std::nullopt,
        .occurred_at = std::string(occurred_at),
        .source_key = fmt::format("usb:{}:{}:{}", kind, device.device_id, millis),
    };
    auto queue = events.lock();
    if (!queue)
        return;
    auto& list = **queue;
    list.push_back(std::move(event));
    // A push onto 200 queued events makes 201, so one is erased from the front, where the oldest
    // sits.
    if (list.size() > k_usb_event_queue_cap) {
        list.erase(list.begin(),
                   list.begin() + static_cast<long>(list.size() - k_usb_event_queue_cap));
    }
}

std::expected<UsbStatus, std::string> get_usb_status(RuntimeUiState& state) {
    auto status = state.usb_status->lock();
    if (!status)
        return std::unexpected("USB lock error: " + status.error().text());
    return **status;
}

std::string set_usb_monitor_enabled(RuntimeUiState& state, bool enabled, const Clock& clock) {
    // exchange stores the new value and returns the old one in a single atomic step, which the
    // comparison below needs to tell a real change from a repeat.
    const bool was_enabled =
        state.usb_monitor_enabled->exchange(enabled, std::memory_order_relaxed);
    if (auto status = state.usb_status->lock()) {
        UsbStatus& s = **status;
        s.policy_active = enabled;
        // The page switches monitoring on at every start: only a real change
        // forgets how the last scan went.
        if (!enabled || !was_enabled)
            s.last_scan = k_usb_scan_none;
        if (!enabled) {
            s.connected_storage_devices.clear();
            s.blocked_count = 0;
            s.allowed_count = 0;
        }
        s.last_check = std::to_string(unix_seconds(clock.now()));
    }
    if (auto baseline = state.usb_baseline->lock())
        (*baseline)->reset();
    if (!enabled) {
        if (auto events = state.usb_events->lock()) {
            (*events)->clear();
            // Rises by one per emptying, not per event, and while the queue lock is still held.
            state.usb_events_dropped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return "ok";
}

}  // namespace orvexia
