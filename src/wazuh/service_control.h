#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/process_runner.h"

namespace orvexia {

// The agent's Windows service, driven only through `sc` and `net` (by absolute
// path from the system folder, with the runner's time-out).
inline constexpr const char* k_wazuh_service = "WazuhSvc";

// `sc query WazuhSvc` exits with 0. A tool that cannot start counts as "no".
bool wazuh_service_installed(ProcessRunner& tools);

// `sc query WazuhSvc` exits with 0 and its output says "running" (any letter
// case). Also the body of the page command of the same name; never fails.
bool get_wazuh_service_running_cmd(ProcessRunner& tools);

// False when the service is not installed; true when it runs or was just started.
// Takes the Wazuh operation lock.
std::expected<bool, std::string> ensure_wazuh_service_started(ProcessRunner& tools);

// Body of the page command: false without running anything when the boot-safe
// gate is closed, else ensure_wazuh_service_started(), but waiting for the Wazuh
// operation lock at most k_page_lock_wait (the window's thread runs it): false
// while an install or another Wazuh operation keeps it.
std::expected<bool, std::string> ensure_wazuh_service_running_cmd(
    ProcessRunner& tools, const std::function<bool()>& boot_safe_gate);

// Stop, a 2-second pause, start: how the agent takes up a new configuration. The
// stop's outcome is ignored (a stopped service is fine). The caller holds the
// Wazuh operation lock.
std::expected<void, std::string> restart_wazuh_service(ProcessRunner& tools, Clock& clock);

// A plain `net start WazuhSvc`; the error is the tool's standard error alone.
std::expected<void, std::string> start_wazuh_service(ProcessRunner& tools);

}  // namespace orvexia
