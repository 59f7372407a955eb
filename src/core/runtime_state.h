#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/poisonable.h"
#include "core/rgba_image.h"
#include "core/usb_records.h"
#include "platform/clock.h"

namespace orvexia {

// The tray icon as the state holds it; destroying the handle removes the icon
// from the notification area.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // Replaces the icon's picture (the status colour); callable from any thread.
    virtual std::expected<void, std::string> set_picture(const RgbaImage& picture) = 0;
    // Replaces the text shown when the pointer rests on the icon (the status in
    // words); callable from any thread.
    virtual std::expected<void, std::string> set_tooltip(const std::string& text) = 0;
};

// The one object through which the long-lived parts of the agent share what they
// know at run time. Created once per process and shared by handle; never
// persisted. The four USB fields are handles of their own, because the USB
// monitor thread holds those and not the whole state. Lock order for the USB
// locks: usb_baseline, then usb_events; usb_status only after usb_baseline is
// released.
struct RuntimeUiState {
    std::shared_ptr<std::atomic<bool>> usb_monitor_enabled;
    std::shared_ptr<Poisonable<std::optional<UsbInventory>>> usb_baseline;
    std::shared_ptr<Poisonable<std::vector<UsbPortalEvent>>>
        usb_events;  // oldest first, at most 200
    std::shared_ptr<Poisonable<UsbStatus>> usb_status;
    // How often switching monitoring off has dropped the pending events; changed
    // under the usb_events lock. A sync that took events puts them back only when
    // no drop came in between.
    std::atomic<std::uint64_t> usb_events_dropped{0};
    Poisonable<std::unique_ptr<TrayIcon>> tray;
    std::atomic<bool> minimize_to_tray{true};
    std::atomic<bool> critical_threat{false};
    std::atomic<bool> network_isolated{false};
};

using RuntimeUiStateHandle = std::shared_ptr<RuntimeUiState>;

// The four USB handles of the state, as the USB monitor thread holds them.
struct UsbHandles {
    std::shared_ptr<std::atomic<bool>> monitor_enabled;
    std::shared_ptr<Poisonable<std::optional<UsbInventory>>> baseline;
    std::shared_ptr<Poisonable<std::vector<UsbPortalEvent>>> events;
    std::shared_ptr<Poisonable<UsbStatus>> status;
};

// A fresh state: monitoring off, no baseline, no events, a status with no
// devices whose last check is the creation time; tray empty; minimize-to-tray on;
// both threat flags off.
RuntimeUiStateHandle new_runtime_ui_state(const Clock& clock);

}  // namespace orvexia
