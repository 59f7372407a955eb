#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime_state.h"
#include "platform/clock.h"

namespace orvexia {

inline constexpr std::size_t k_usb_event_queue_cap = 200;

using UsbEventQueue = Poisonable<std::vector<UsbPortalEvent>>;

// Queues one INSERT or REMOVE event, keeping the newest 200. A poisoned queue
// drops the event.
void push_usb_event(UsbEventQueue& events, std::string_view kind, const UsbStorageDevice& device,
                    std::string_view occurred_at, const Clock& clock);

// Page command `get_usb_status`: a copy of the status, or
// "USB lock error: poisoned lock: another task failed inside".
std::expected<UsbStatus, std::string> get_usb_status(RuntimeUiState& state);

// Page command `set_usb_monitor_enabled`: stores the switch, updates the status,
// clears the baseline and, when switching off, drops the pending events. Each
// lock is released before the next is taken. Always answers "ok".
std::string set_usb_monitor_enabled(RuntimeUiState& state, bool enabled, const Clock& clock);

}  // namespace orvexia
