#pragma once

#include <cstdint>
#include <ostream>

#include "platform/clock.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

inline constexpr Millis k_watchdog_interval = std::chrono::seconds(30);

// One check: "WazuhSvc OK", or a counted restart attempt with the state after
// it. `attempts` counts the checks that found the service down and is never
// reset. Its start takes the Wazuh operation lock, so it never starts the
// service in the middle of an install or a configuration change.
void wazuh_watchdog_tick(const WazuhSystem& system, std::ostream& err, std::uint32_t& attempts);

// Thread body: a check every 30 seconds (the first 30 seconds after the start),
// until the process ends.
[[noreturn]] void wazuh_watchdog_loop(const WazuhSystem& system, std::ostream& err);

// Prints the start line and starts the watchdog loop on a detached thread.
void start_wazuh_watchdog(const WazuhSystem& system, std::ostream& err);

// Thread body of the watchdog starter: waits `delay`, then start_wazuh_watchdog().
void wazuh_service_starter(const WazuhSystem& system, std::ostream& err, Millis delay);

// Starts wazuh_service_starter on a detached thread.
void spawn_wazuh_service_starter(const WazuhSystem& system, std::ostream& err, Millis delay);

}  // namespace orvexia
