#include "app/linux_standins.h"

#include <unistd.h>

namespace orvexia {

bool auto_elevate_allowed(std::optional<bool> elevated, const Env& env, bool kernel_anticheat) {
    if (elevated.value_or(false)) return false;
    if (env_switch_on(env, "ORVEXIA_SKIP_AUTO_ELEVATE")) return false;
    return !kernel_anticheat;
}

bool LinuxElevationRelay::auto_elevate_allowed() {
    return orvexia::auto_elevate_allowed(::geteuid() == 0, env_, false);
}

std::expected<void, std::string> LinuxElevationRelay::relaunch_elevated() {
    return std::unexpected(std::string(
        "ShellExecuteW runas failed (code 0); approve the administrator prompt or launch from an "
        "elevated shortcut"));
}

bool LinuxAutostartService::boot_safe_autostart_disabled() {
    return boot_safe_mode() && !autostart_user_enabled(folders_);
}

std::expected<std::string, std::string> LinuxAutostartRegistration::current_exe_path() const {
    auto exe = folders_.executable_path();
    if (!exe) return std::unexpected("current_exe: " + exe.error());
    return exe->string();
}

bool LinuxAutostartRegistration::autostart_registered(const std::string&) const { return false; }

}  // namespace orvexia
