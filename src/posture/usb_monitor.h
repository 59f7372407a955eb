#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/runtime_state.h"
#include "platform/clock.h"
#include "platform/process_runner.h"
#include "posture/thread_starter.h"
#include "posture/usb_queue.h"

namespace orvexia {

inline constexpr std::chrono::seconds k_usb_monitor_period{30};

// The inventory script: USBSTOR disk drives with status OK, then removable
// volumes with a drive letter, printed as compact JSON ("[]" when none).
const std::string& usb_inventory_script();

// The four USB fields of the shared state; the monitor holds these and nothing
// else of it.
using UsbMonitorHandles = UsbHandles;

UsbMonitorHandles usb_monitor_handles(const RuntimeUiState& state);

struct UsbMonitorSeams {
    ProcessRunner& runner;
    Clock& clock;
    std::ostream& err;
};

// The connected USB storage devices. A scan that could not be trusted (PowerShell
// cannot start, times out, exits non-zero, prints something that is not JSON)
// is an error, never "no devices": only a clean run printing [], null or nothing
// means none. The error text is what the scan wrote to `err`.
std::expected<std::vector<UsbStorageDevice>, std::string> enumerate_usb_storage(
    ProcessRunner& runner, std::ostream& err);

// The current UTC time as RFC 3339 text.
std::string now_rfc3339(const Clock& clock);

// One monitor cycle without its sleep: with monitoring off, reset the status,
// the baseline and the queue; with it on, scan, queue INSERT and REMOVE events
// against the baseline and refresh the status. A failed scan changes nothing.
void run_usb_monitor_cycle(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams);

// Cycle after cycle, each followed by a 30-second sleep. Ends only when `stop` is
// requested (never, in the agent), checked after each sleep.
void usb_monitor_loop(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams,
                      std::stop_token stop = {});

// Starts the monitor loop on its own thread ("usb-monitor").
void spawn_usb_monitor_thread(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams,
                              const ThreadStarter& start_thread = detached_thread_starter(),
                              std::stop_token stop = {});

// Thread body for the setup schedule: sleeps `delay`, then starts the monitor
// thread and ends.
void delayed_usb_monitor_start(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams,
                               std::chrono::seconds delay,
                               const ThreadStarter& start_thread = detached_thread_starter(),
                               std::stop_token stop = {});

}  // namespace orvexia
