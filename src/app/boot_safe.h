#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/known_folders.h"

namespace orvexia {

// The process-wide boot-safe flag: set once by the process entry when the start
// came from the autostart entry ("--boot-safe"), before any other thread exists.
void set_boot_safe_mode(bool on);
bool boot_safe_mode();

// What the gate needs to know about the autostart registration (the registry
// reader is part of the desktop integration).
class AutostartRegistration {
public:
    virtual ~AutostartRegistration() = default;
    // The running executable's full path, or "current_exe: " and the error.
    virtual std::expected<std::string, std::string> current_exe_path() const = 0;
    // The Run value points at `exe_path` and its approval entry allows it.
    virtual bool autostart_registered(const std::string& exe_path) const = 0;
};

// The autostart rule over raw registry reads: the Run value must exist and,
// lower-cased, contain the lower-cased path; the approval entry approves when it
// cannot be read (nullopt) or its first byte is 2, and refuses when it is empty
// or starts with any other byte.
bool autostart_entry_matches(const std::optional<std::string>& run_value, const std::string& exe_path,
                             const std::optional<std::string>& approval_bytes);

// May the Wazuh background work run? Always outside boot-safe mode; in boot-safe
// mode only when this executable is registered and approved for autostart.
bool boot_safe_gate(const AutostartRegistration& registration);

// The user's autostart preference: `autostart-user-enabled.txt` in the data
// folder, on only when its trimmed text is "1"; a missing file is off.
bool autostart_user_enabled(const KnownFolders& folders);

}  // namespace orvexia
