/*
 * Runs the one-time start-up sequence: it writes the boot record, settles the window and autostart
 * entries, stores a tray icon or starts a retry, and hands the background workers their delays.
 * The start kind and the gate are worked out early and steer later steps, while the anti-cheat
 * answer comes after the tray and feeds the remaining delays. Work for other threads goes out as
 * closures that copy the worker and its values, so they do not depend on the services object
 * staying alive.
 */
#include "app/setup.h"

#include <fmt/format.h>

#include "desktop/launch_args.h"
#include "text/quote.h"

namespace orvexia {

using std::chrono::seconds;

// The base is 45 s, or 120 s with anti-cheat, and a boot-safe start adds 90 s; the boot check does
// not use it. With both, b is 120 + 90 = 210, giving 255 for USB, 435 for the watchdog and 465 for
// the update check.
StartupDelays startup_delays(bool boot_safe, bool kernel_anticheat) {
    const seconds base = kernel_anticheat ? seconds(120) : seconds(45);
    const seconds b = boot_safe ? base + seconds(90) : base;
    return StartupDelays{
        .wazuh_boot_check = boot_safe ? seconds(45) : seconds(5),
        .usb_monitor = b + seconds(45),
        .wazuh_watchdog = kernel_anticheat ? b + seconds(225) : b + seconds(45),
        .update_check = boot_safe ? b + seconds(255) : b + seconds(15),
    };
}

std::string format_boot_argv(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The separator goes before the second and later items, so an empty list gives [].
        if (i > 0)
            out += ", ";
        out += debug_quote(args[i]);
    }
    return out + "]";
}

void setup_app(SetupServices& s, const RuntimeUiStateHandle& state) {
    // 1. Boot record.
    const auto unix_s = unix_seconds(s.clock.now());
    s.panic_log.append(
        fmt::format("[boot] unix_s={} pid={} argv={}", unix_s, s.pid, format_boot_argv(s.args)));
    s.audit.append("INFO", "lifecycle", fmt::format("boot unix_s={} pid={}", unix_s, s.pid));

    // 2-3. Start kind and the gate, asked once before any worker starts.
    const bool boot = has_arg(s.args, k_arg_boot_safe);
    const bool minimized = boot && has_arg(s.args, k_arg_minimized);
    const bool gate = boot_safe_gate(s.autostart_registration);

    // 4. Boot-safe window rule.
    if (boot && s.main_window != nullptr) {
        // A normal start skips this block and leaves the window as it is.
        if (minimized) {
            (void)s.main_window->hide();
        } else if (s.start_delayed_main_window) {
            s.start_delayed_main_window(*s.main_window);
        }
    }

    // 5-9. Autostart entries and legacy clean-ups; failures stay inside each.
    if (s.disable_framework_autostart)
        s.disable_framework_autostart();
    s.autostart.boot_safe_autostart_sync();
    s.spawn_thread("kernel-ac-boot", [fn = s.workers.apply_kernel_ac_boot_profile] {
        if (fn)
            fn();
    });
    if (s.sync_autostart_on_setup)
        s.sync_autostart_on_setup();
    if (s.remove_legacy_posture_logon_task)
        s.remove_legacy_posture_logon_task();

    // 10. Tray; the slot lock is never held while the tray is built.
    if (!tray_present_or_broken(*state)) {
        // An absent builder is turned into an error result, so it is reported like a failed build.
        auto icon = s.build_tray_menu
                        ? s.build_tray_menu()
                        : TrayResult(std::unexpected(std::string("no tray facility")));
        if (icon) {
            store_tray(*state, std::move(*icon));
        } else {
            s.panic_log.append("[tray] build failed during setup; will retry: " + icon.error());
            s.err << "[orvexia] System tray unavailable (retrying): " << icon.error() << std::endl;
            tray_retry_task(s.scheduler, s.panic_log, s.build_tray_menu, state);
        }
    }

    // 11. Wazuh boot check.
    const seconds boot_check_delay =
        startup_delays(boot, false).wazuh_boot_check;  // no anti-cheat term
    if (gate) {
        auto installer = s.resolve_wazuh_installer
                             ? s.resolve_wazuh_installer()
                             : std::expected<std::filesystem::path, std::string>(
                                   std::unexpected(std::string("resource resolver unavailable")));
        // The installer result is copied with its error, so a failed lookup reaches the worker
        // instead of stopping setup. The skip flag is read now, on the setup thread, not when the
        // worker wakes.
        s.spawn_thread("wazuh-boot", [fn = s.workers.wazuh_boot_check, installer,
                                      delay = boot_check_delay, skip = boot_safe_mode()] {
            if (fn)
                fn(installer, delay, skip);
        });
    }

    // 12. Anti-cheat, asked once after the tray step, and the delays.
    const bool ac = s.kernel_anticheat_installed && s.kernel_anticheat_installed();
    // This second call includes the anti-cheat term, which the boot check above does without; a
    // missing probe counts as no anti-cheat.
    const StartupDelays delays = startup_delays(boot, ac);

    // 13. Wazuh watchdog starter.
    if (gate) {
        s.spawn_thread("wazuh-watchdog",
                       [fn = s.workers.wazuh_service_starter, delay = delays.wazuh_watchdog] {
                           if (fn)
                               fn(delay, std::make_shared<std::atomic<bool>>(true));
                       });
    }

    // 14. USB monitor, whatever the gate says.
    UsbHandles usb{state->usb_monitor_enabled, state->usb_baseline, state->usb_events,
                   state->usb_status};
    // usb is copied into the closure, so the worker has its own set of handles after setup
    // returns.
    s.spawn_thread("usb-monitor",
                   [fn = s.workers.delayed_usb_monitor_start, usb, delay = delays.usb_monitor] {
                       if (fn)
                           fn(usb, delay);
                   });

    // 15. Antivirus inventory diagnostic (its own switch decides).
    if (s.workers.maybe_start_wsc_diag)
        s.workers.maybe_start_wsc_diag();

    // 16. Start-up update check.
    if (env_switch_on(s.env, "ORVEXIA_SKIP_AUTO_UPDATE")) {
        s.err << "[orvexia] Auto-update check skipped (ORVEXIA_SKIP_AUTO_UPDATE)" << std::endl;
    } else if (s.workers.startup_update_check) {
        // This call runs on the setup thread, so the worker has to schedule its wait rather than
        // sleep here.
        s.workers.startup_update_check(delays.update_check);
    }
}

}  // namespace orvexia
