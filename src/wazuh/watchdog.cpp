/*
 * Polls the Wazuh service and tries to start it when it is down. A starter thread waits out its
 * delay and launches a second detached thread, which sleeps, ticks and repeats. A tick queries the
 * service and, only when it is not running, counts an attempt, starts it under the operation lock
 * and queries again. The count lives in the loop, and results are reported only as lines on the
 * caller's stream.
 */
#include "wazuh/watchdog.h"

#include <mutex>
#include <string>

#include "core/worker.h"
#include "wazuh/operation_lock.h"
#include "wazuh/service_control.h"

namespace orvexia {
namespace {

// Joins the newline first, so the line is a single insertion that another thread's text is less
// likely to split.
void write_line(std::ostream& err, const std::string& line) {
    err << (line + "\n") << std::flush;
}

}  // namespace

void wazuh_watchdog_tick(const WazuhSystem& system, std::ostream& err, std::uint32_t& attempts) {
    if (get_wazuh_service_running_cmd(system.tools)) {
        write_line(err, "[orvexia][watchdog] WazuhSvc OK");
        return;
    }
    ++attempts;
    write_line(err, "[orvexia][watchdog] WazuhSvc not running \u2014 restart attempt #" +
                        std::to_string(attempts));
    {
        // A start still pending when an install or a configuration change stops
        // the service makes that stop fail, so the start waits for them and they
        // for it; the queries need no lock.
        std::lock_guard lock(wazuh_operation_lock());
        (void)start_wazuh_service(system.tools);
    }
    // The result of the start is dropped above; this new query decides what is reported.
    const bool running = get_wazuh_service_running_cmd(system.tools);
    write_line(err, std::string("[orvexia][watchdog] After restart: running=") +
                        (running ? "true" : "false"));
}

void wazuh_watchdog_loop(const WazuhSystem& system, std::ostream& err) {
    std::uint32_t attempts = 0;
    for (;;) {
        system.clock.sleep_for(k_watchdog_interval);
        wazuh_watchdog_tick(system, err, attempts);
    }
}

void start_wazuh_watchdog(const WazuhSystem& system, std::ostream& err) {
    write_line(err, "[orvexia][watchdog] Starting Wazuh service watchdog (check every 30s)");
    // The thread outlives this call: `system` is copied into it, but `err` is held by reference
    // and must last as long as the thread.
    spawn_detached("wazuh-watchdog", [system, &err] { wazuh_watchdog_loop(system, err); });
}

void wazuh_service_starter(const WazuhSystem& system, std::ostream& err, Millis delay) {
    system.clock.sleep_for(delay);
    start_wazuh_watchdog(system, err);
}

void spawn_wazuh_service_starter(const WazuhSystem& system, std::ostream& err, Millis delay) {
    spawn_detached("wazuh-starter",
                   [system, &err, delay] { wazuh_service_starter(system, err, delay); });
}

}  // namespace orvexia
