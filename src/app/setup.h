#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/runtime_state.h"
#include "desktop/autostart.h"
#include "desktop/boot_safe.h"
#include "desktop/tray_menu.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "shell/host_ports.h"

namespace orvexia {

// Start delays of the background workers, each counted from its own start.
struct StartupDelays {
    std::chrono::seconds wazuh_boot_check;
    std::chrono::seconds usb_monitor;
    std::chrono::seconds wazuh_watchdog;
    std::chrono::seconds update_check;
    bool operator==(const StartupDelays&) const = default;
};

// A logon start ("--boot-safe") waits longer, and longer still beside a kernel
// anti-cheat driver, so the agent stays out of the way while the desktop settles.
StartupDelays startup_delays(bool boot_safe, bool kernel_anticheat);

// The background workers. Each runs on a detached thread that the setup step
// starts and waits its delay itself. An empty slot starts a thread that has
// nothing to do, so a caller may leave out the workers it does not test.
struct StartupWorkers {
    std::function<void()> apply_kernel_ac_boot_profile;
    std::function<void(std::expected<std::filesystem::path, std::string> installer,
                       std::chrono::seconds first_delay, bool skip_install)>
        wazuh_boot_check;
    std::function<void(std::chrono::seconds delay, std::shared_ptr<std::atomic<bool>> keep_running)>
        wazuh_service_starter;
    std::function<void(UsbHandles handles, std::chrono::seconds delay)> delayed_usb_monitor_start;
    // Decides itself whether to start the antivirus inventory diagnostic.
    std::function<void()> maybe_start_wsc_diag;
    // A task on the shared runtime: waits the delay, then asks the update endpoint.
    std::function<void(std::chrono::seconds delay)> startup_update_check;
};

struct SetupServices {
    std::vector<std::string> args;
    long pid;
    Clock& clock;
    Scheduler& scheduler;  // the shared runtime's timers
    PanicLog& panic_log;
    AuditLog& audit;
    std::ostream& err;
    const Env& env;
    MainWindow* main_window;  // null when the window "main" does not exist
    AutostartService& autostart;
    const AutostartRegistration& autostart_registration;
    std::function<void()> disable_framework_autostart;
    std::function<void()> sync_autostart_on_setup;
    std::function<void()> remove_legacy_posture_logon_task;
    std::function<void(MainWindow&)> start_delayed_main_window;
    std::function<TrayResult()> build_tray_menu;
    std::function<bool()> kernel_anticheat_installed;
    std::function<std::expected<std::filesystem::path, std::string>()> resolve_wazuh_installer;
    // Starts a detached thread (production: spawn_detached).
    std::function<void(const std::string& name, std::function<void()> body)> spawn_thread;
    StartupWorkers workers;
};

// The boot journal's argument list: ["a", "b"], with \\ \" \t \r \n \0 and
// other control characters as \u{hex}.
std::string format_boot_argv(const std::vector<std::string>& args);

// Runs once when the event loop has started and the window "main" exists.
// Never fails: every step contains its own failure.
void setup_app(SetupServices& s, const RuntimeUiStateHandle& state);

}  // namespace orvexia
