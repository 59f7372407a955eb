/*
 * Builds the initial shared state: the four USB handles would otherwise be null, so each gets its
 * object here, while the other fields keep the defaults of their declarations.
 */
#include "core/runtime_state.h"

#include <string>

namespace orvexia {

RuntimeUiStateHandle new_runtime_ui_state(const Clock& clock) {
    auto state = std::make_shared<RuntimeUiState>();
    state->usb_monitor_enabled = std::make_shared<std::atomic<bool>>(false);
    state->usb_baseline = std::make_shared<Poisonable<std::optional<UsbInventory>>>();
    state->usb_events = std::make_shared<Poisonable<std::vector<UsbPortalEvent>>>();
    UsbStatus status;
    status.last_check = std::to_string(unix_seconds(clock.now()));
    state->usb_status = std::make_shared<Poisonable<UsbStatus>>(std::move(status));
    return state;
}

}  // namespace orvexia
