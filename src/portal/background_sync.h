#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "core/audit_log.h"
#include "core/task_runtime.h"
#include "platform/host_info.h"
#include "platform/process_runner.h"
#include "portal/portal_seams.h"

namespace orvexia {

// Exit codes of the windowless sync.
inline constexpr int k_background_sync_ok = 0;         // 2xx, or skipped (not enrolled)
inline constexpr int k_background_sync_failed = 1;     // error text or another status
inline constexpr int k_background_sync_no_folder = 2;  // no local application-data folder
inline constexpr int k_background_sync_no_runtime = 3;

// The first `count` Unicode scalar values of UTF-8 text.
std::string utf8_first_chars(std::string_view text, std::size_t count);

// One task thread for the sync and its timers; the pool has a thread for each
// posture probe and the host query, which run side by side, and the transfers.
std::unique_ptr<TaskRuntime> make_background_sync_runtime();

// What the windowless sync runs on. The data folder, the stored credentials and
// the clock are the portal's; the client's audit sink gets the sync's own ERROR
// line, `audit` the mode's lines.
struct BackgroundSyncSeams {
    const PortalSeams& portal;
    AuditLog& audit;
    // The posture probes.
    ProcessRunner& runner;
    // The Wazuh running test, run by the sync.
    std::function<bool()> wazuh_service_running;
    const HostInfo& host;
    std::ostream& err;
    // The sync's own runtime; an exception is a runtime that cannot start.
    std::function<std::unique_ptr<TaskRuntime>()> make_runtime = make_background_sync_runtime;
    // The retry waits; none: the runtime's timers.
    Scheduler* waits = nullptr;
};

// The "--orvexia-background-sync" mode: reads the mirrored device id and sync
// URL, runs one posture sync on a runtime of its own with a fresh shared state,
// writes the outcome to the audit log and returns the process's exit code.
// Touches nothing of the window: no GTK, no web view, no tray.
int run_background_sync(const BackgroundSyncSeams& seams);

}  // namespace orvexia
