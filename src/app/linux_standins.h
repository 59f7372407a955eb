#pragma once

// Linux stand-ins for the desktop-integration services the start-up needs.
// Windows keeps autostart in the registry and elevates through the UAC prompt;
// neither exists here, so these answer as a Windows machine with no autostart
// entry and no way to elevate would.

#include <optional>

#include "app/boot_safe.h"
#include "app/desktop_ports.h"
#include "platform/env.h"
#include "platform/known_folders.h"

namespace orvexia {

// The relay rule: never when elevated, when ORVEXIA_SKIP_AUTO_ELEVATE is on or
// with a kernel anti-cheat product installed; allowed when the elevation query
// failed (nullopt).
bool auto_elevate_allowed(std::optional<bool> elevated, const Env& env, bool kernel_anticheat);

class LinuxElevationRelay final : public ElevationRelay {
public:
    explicit LinuxElevationRelay(const Env& env) : env_(env) {}
    // Elevated means running as root.
    bool auto_elevate_allowed() override;
    // There is no elevation prompt here: the relay fails like a refused prompt.
    std::expected<void, std::string> relaunch_elevated() override;

private:
    const Env& env_;
};

class LinuxAutostartService final : public AutostartService {
public:
    explicit LinuxAutostartService(const KnownFolders& folders) : folders_(folders) {}
    bool boot_safe_autostart_disabled() override;
    // No Run value exists here, so there is nothing to remove or re-register.
    void boot_safe_autostart_sync() override {}

private:
    const KnownFolders& folders_;
};

class LinuxAutostartRegistration final : public AutostartRegistration {
public:
    explicit LinuxAutostartRegistration(const KnownFolders& folders) : folders_(folders) {}
    std::expected<std::string, std::string> current_exe_path() const override;
    bool autostart_registered(const std::string& exe_path) const override;

private:
    const KnownFolders& folders_;
};

}  // namespace orvexia
