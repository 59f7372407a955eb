#include "app/entry.h"

#include "core/panic.h"
#include "desktop/boot_safe.h"

namespace orvexia {

void install_panic_hook(PanicLog& panic_log, AuditLog& audit_log) {
    set_panic_hook([&panic_log, &audit_log](const PanicInfo& info) {
        const std::string description = describe_panic(info);
        panic_log.append(description);
        audit_log.append_from_panic(description);
    });
}

int process_entry(const std::vector<std::string>& args, EntryServices& s) {
    if (env_switch_on(s.env, "ORVEXIA_ATTACH_CONSOLE"))
        s.console.attach();

    install_panic_hook(s.panic_log, s.audit_log);
    if (s.register_stored_secrets)
        s.register_stored_secrets();

    if (has_arg(args, k_arg_boot_safe)) {
        set_boot_safe_mode(true);
        if (s.autostart.boot_safe_autostart_disabled()) {
            s.autostart.boot_safe_autostart_sync();
            return 0;
        }
    }

    if (has_arg(args, k_arg_background_sync))
        return s.run_background_sync();

    if (should_auto_elevate(args, s.elevation)) {
        if (auto started = s.elevation.relaunch_elevated())
            return 0;
        else
            s.err << "[orvexia] Administrator elevation: " << started.error() << std::endl;
    }

    return s.run_app();
}

}  // namespace orvexia
