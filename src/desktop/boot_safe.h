#pragma once

#include <expected>
#include <string>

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

// May the Wazuh background work run? Always outside boot-safe mode; in boot-safe
// mode only when this executable is registered and approved for autostart.
bool boot_safe_gate(const AutostartRegistration& registration);

}  // namespace orvexia
