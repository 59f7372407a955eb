#pragma once

#include <expected>
#include <filesystem>
#include <ostream>
#include <string>

#include "core/audit_log.h"
#include "platform/clock.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

// The boot-time install uses an installer of at least this size.
inline constexpr std::uintmax_t k_boot_installer_min_bytes = 100'000;

struct WazuhBootCheckInputs {
    Millis delay{0};  // 5 s, or 45 s in boot-safe mode
    // `wazuh-agent.msi` in the application's resource folder, or why it could not be resolved.
    std::expected<std::filesystem::path, std::string> installer;
    bool boot_safe = false;
};

// Silent install without a manager address, after the installer passed the
// verifier; nothing when the service already exists. Takes the Wazuh operation lock.
std::expected<void, std::string> install_wazuh_msi(const WazuhSystem& system,
                                                   const std::filesystem::path& installer);

// Thread body, run once per process: makes sure WazuhSvc runs and, outside
// boot-safe mode, installs the agent from the bundled installer when the service
// is still missing on a second look 10 seconds later. Reports on `err` (standard
// error in the program) and with one audit line when the service runs.
void wazuh_boot_check(const WazuhSystem& system, AuditLog& audit, std::ostream& err,
                      const WazuhBootCheckInputs& inputs);

// Starts wazuh_boot_check on a detached thread.
void spawn_wazuh_boot_check(const WazuhSystem& system, AuditLog& audit, std::ostream& err,
                            WazuhBootCheckInputs inputs);

}  // namespace orvexia
