#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "desktop/boot_safe.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/system_drive.h"

namespace orvexia {

// The agent starts at logon from one Run value of its own and its approval
// entry, and only while the user wants it (the preference files below). Whatever
// earlier versions registered in other ways is removed whenever this is touched.

inline constexpr const char* k_autostart_value_name = "com.velmora.agent";
inline constexpr const char* k_pref_autostart_enabled = "autostart-user-enabled.txt";
inline constexpr const char* k_pref_start_in_tray = "autostart-start-in-tray.txt";
// The most read of a preference file: "1" or "0" and any white space around it.
inline constexpr std::size_t k_pref_file_max_bytes = 4096;
inline constexpr const char* k_run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* k_startup_approved_run_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr const char* k_legacy_run_value_name = "Orvexia";
inline constexpr const char* k_legacy_startup_shortcut = "Orvexia.lnk";
inline constexpr const char* k_legacy_logon_task = "OrvexiaUserLogon";
inline constexpr const char* k_delayed_logon_task = "OrvexiaDelayedLogon";
inline constexpr const char* k_autostart_verification_failed =
    "autostart verification failed after sync";
inline constexpr const char* k_autostart_sync_failed_line =
    "[orvexia][autostart] sync registry to user pref failed: ";

struct AutostartSeams {
    Registry& registry;  // the current user's hive
    const KnownFolders& folders;
    ProcessRunner& runner;     // schtasks
    const SystemDrive& drive;  // the kernel anti-cheat detection
    std::ostream& err;
};

// Preference files in the data folder: on exactly when the file reads as UTF-8
// whose trimmed text is "1"; a missing folder or file, other bytes or any other
// text ("01", "true") is off.
bool pref_text_on(std::string_view bytes);
bool read_pref_flag(const KnownFolders& folders, std::string_view file_name);
// Writes "1" or "0" (no line end) in place of the file, creating the folder.
std::expected<void, std::string> write_pref_flag(const KnownFolders& folders,
                                                 std::string_view file_name, bool on);

// The running executable's path as text (what cannot be represented becomes
// U+FFFD), or "current_exe: " and the system's error.
std::expected<std::string, std::string> current_exe_path(const KnownFolders& folders);

// The Run value's text: the path (in double quotes, inner double quotes as \",
// when it holds a blank or a double quote), " --boot-safe", then " --minimized"
// when starting in the tray.
std::string run_value_text(std::string_view exe_path, bool start_in_tray);
// The text of a Run value as read: REG_SZ and REG_EXPAND_SZ (not expanded), or
// REG_MULTI_SZ with its separating NULs as line feeds; trailing NULs dropped.
// Other types, and a single string with a NUL inside, are no value.
std::optional<std::string> run_value_from_registry(const RegistryValue& value);
// The value names the executable: a plain substring test after full Unicode
// lower-casing, so quotes, arguments and a longer path around it still match.
bool run_value_matches(std::string_view run_value, std::string_view exe_path);
// The approval entry's bytes (none: missing or unreadable) allow the start when
// absent or when the first byte is 2; an empty value or any other first byte
// refuses it.
bool approval_bytes_enabled(const std::optional<std::string>& bytes);

std::optional<std::string> read_run_value(Registry& registry);
std::expected<void, std::string> write_run_value(Registry& registry, std::string_view exe_path,
                                                 bool start_in_tray);
bool startup_approved_enabled(Registry& registry);
std::expected<void, std::string> set_startup_approved_enabled(Registry& registry);
// The Run value exists, names `exe_path` and its approval entry allows it.
bool autostart_registered(Registry& registry, std::string_view exe_path);

// Removals: every failure is ignored, a key that does not open is skipped.
void delete_run_value(Registry& registry);
void delete_startup_approved_entry(Registry& registry);
void remove_legacy_run_value(Registry& registry);
// The Startup-folder shortcut and the scheduled task OrvexiaUserLogon.
void remove_legacy_autostart(const KnownFolders& folders, ProcessRunner& runner);
void delete_delayed_logon_task(ProcessRunner& runner);

// Preferences, legacy clean-ups, Run value, approval, then a read-back; the first
// failing step ends it with its error and nothing written before is undone.
std::expected<void, std::string> enable_autostart(const AutostartSeams& seams,
                                                  std::string_view exe_path, bool start_in_tray);
// Preference off, then every registration removed; the start-in-tray choice stays.
void disable_autostart(const AutostartSeams& seams);

// The two passes of every start: bring the registry into line with the
// preference (re-creating, re-pointing or removing the registration), then
// re-approve this executable's entry while the preference is on.
void boot_safe_autostart_sync(const AutostartSeams& seams);
void sync_autostart_on_setup(const AutostartSeams& seams);

// The boot-safe flag is set and the user does not want autostart.
bool boot_safe_autostart_disabled(const KnownFolders& folders);

// Page commands. `disable_framework_autostart` asks the desktop framework to
// drop a logon entry of its own; its outcome does not matter.
bool get_autostart_enabled(const AutostartSeams& seams);
std::expected<std::string, std::string> set_autostart_enabled(
    const AutostartSeams& seams, const std::function<void()>& disable_framework_autostart,
    bool enabled, std::optional<bool> start_in_tray_on_login);
bool get_autostart_start_in_tray(const AutostartSeams& seams);
std::expected<std::string, std::string> set_autostart_start_in_tray(
    const AutostartSeams& seams, const std::function<void()>& disable_framework_autostart,
    bool enabled);

// The autostart clean-up of a boot-safe start, as the process entry sees it.
class AutostartService {
  public:
    virtual ~AutostartService() = default;
    // The boot-safe flag is set and the user's autostart preference is off.
    virtual bool boot_safe_autostart_disabled() = 0;
    // Brings the autostart entries in line with the preference; never fails.
    virtual void boot_safe_autostart_sync() = 0;
};

// The start-up's view of the above.
class RegistryAutostart final : public AutostartService, public AutostartRegistration {
  public:
    explicit RegistryAutostart(const AutostartSeams& seams) : seams_(seams) {}
    bool boot_safe_autostart_disabled() override;
    void boot_safe_autostart_sync() override;
    std::expected<std::string, std::string> current_exe_path() const override;
    bool autostart_registered(const std::string& exe_path) const override;

  private:
    const AutostartSeams& seams_;
};

}  // namespace orvexia
