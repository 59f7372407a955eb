/*
 * Keeps the program's start at login in step with preference flags stored as small files in the
 * data folder. The registration is a Run value plus a StartupApproved entry of the same name; it
 * counts only when the Run value holds the executable's path and the entry does not switch it off.
 * enable_autostart stores the flags, clears the older mechanisms, writes both values and reads
 * them back, while disable_autostart removes it all and ignores failures. The two syncs and the
 * get and set calls build on these, with the flag deciding what is wanted and the registry showing
 * what is there.
 */
#include "desktop/autostart.h"

#include <system_error>

#include "desktop/anticheat_detection.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/owner_only_folder.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// What the approval entry holds for "enabled": 2 and eleven zero bytes.
const std::string k_approved_bytes = std::string("\x02", 1) + std::string(11, '\0');

void run_schtasks_delete(ProcessRunner& runner, const char* task) {
    ProcessRequest request;
    request.tool = tool::schtasks;
    // /F skips the confirmation question, which nobody would be there to answer.
    request.args = {"/Delete", "/F", "/TN", task};
    (void)runner.run(request);  // an absent task or a missing tool changes nothing
}

// Opens the key instead of creating it, so a removal never leaves a new empty key behind.
void delete_value(Registry& registry, const char* key, const char* name) {
    auto opened = registry.open_key(key, RegistryAccess::write);
    if (opened)
        (void)(*opened)->remove(name);
}

bool any_kernel_anticheat(const SystemDrive& drive) {
    return !detect_kernel_anticheat_products(drive).empty();
}

}  // namespace

// "1" and "1\n" are on; "0", "true", an empty text and invalid UTF-8 are all off.
bool pref_text_on(std::string_view bytes) {
    return is_valid_utf8(bytes) && trim_unicode(bytes) == "1";
}

// A flag that cannot be read is off, and the caller cannot tell it from one that was never set.
bool read_pref_flag(const KnownFolders& folders, std::string_view file_name) {
    const auto folder = data_folder(folders);
    if (!folder)
        return false;
    // Not through a planted link, at the file or in place of the data folder.
    const auto text = read_regular_file(*folder / std::string(file_name), k_pref_file_max_bytes);
    return text && pref_text_on(*text);
}

std::expected<void, std::string> write_pref_flag(const KnownFolders& folders,
                                                 std::string_view file_name, bool on) {
    const auto folder = data_folder(folders);
    if (!folder)
        return std::unexpected(std::string("no data_local_dir"));
    if (auto made = create_owner_only_folder(*folder); !made)
        return std::unexpected("create prefs dir: " + made.error());
    if (auto written = write_file_atomically(*folder / std::string(file_name), on ? "1" : "0");
        !written) {
        return std::unexpected("write " + std::string(file_name) + ": " + written.error());
    }
    return {};
}

std::expected<std::string, std::string> current_exe_path(const KnownFolders& folders) {
    auto exe = folders.executable_path();
    if (!exe)
        return std::unexpected("current_exe: " + exe.error());
    return decode_utf8_lossy(exe->string());
}

std::string run_value_text(std::string_view exe_path, bool start_in_tray) {
    std::string text;
    if (exe_path.find_first_of(" \"") != std::string_view::npos) {
        text += '"';
        for (const char c : exe_path) {
            if (c == '"')
                text += '\\';
            text += c;
        }
        text += '"';
    } else {
        text = exe_path;
    }
    text += " --boot-safe";
    if (start_in_tray)
        text += " --minimized";
    return text;
}

std::optional<std::string> run_value_from_registry(const RegistryValue& value) {
    if (value.type != reg_type::sz && value.type != reg_type::expand_sz &&
        value.type != reg_type::multi_sz) {
        return std::nullopt;
    }
    std::string text = registry_bytes_text(value.bytes);
    // Registry text usually ends in a NUL and a list in two. They go first, so that a NUL found
    // below really stands inside the text: the list a, NUL, b, NUL, NUL becomes a, line break, b.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (value.type == reg_type::multi_sz) {
        for (char& c : text) {
            if (c == '\0')
                c = '\n';
        }
    } else if (text.find('\0') != std::string::npos) {
        // The system would run only the part before the NUL: not a value we wrote.
        return std::nullopt;
    }
    return text;
}

// Looks for the path anywhere in the value, whatever the letter case, so the quotes and switches
// around it play no part and either tray setting matches. exe_path must not be empty, as an empty
// text is found in every value.
bool run_value_matches(std::string_view run_value, std::string_view exe_path) {
    return to_lower_unicode(run_value).find(to_lower_unicode(exe_path)) != std::string::npos;
}

// It takes an entry to switch the start off: none at all is enabled, a first byte of 2 is enabled,
// and a first byte of 3 or an empty entry is not.
bool approval_bytes_enabled(const std::optional<std::string>& bytes) {
    if (!bytes)
        return true;
    return !bytes->empty() && static_cast<unsigned char>((*bytes)[0]) == 2;
}

// A missing key, a missing value and one that is not usable text all give nullopt, so callers
// treat them alike as not registered.
std::optional<std::string> read_run_value(Registry& registry) {
    auto key = registry.open_key(k_run_key, RegistryAccess::read);
    if (!key)
        return std::nullopt;
    auto value = (*key)->query(k_autostart_value_name);
    if (!value)
        return std::nullopt;
    return run_value_from_registry(*value);
}

std::expected<void, std::string> write_run_value(Registry& registry, std::string_view exe_path,
                                                 bool start_in_tray) {
    const std::string text = run_value_text(exe_path, start_in_tray);
    auto key = registry.create_key(k_run_key);
    if (!key)
        return std::unexpected("create Run key: " + key.error());
    if (auto set = (*key)->set(k_autostart_value_name,
                               RegistryValue{reg_type::sz, registry_text_bytes(text)});
        !set) {
        return std::unexpected("set Run value: " + set.error());
    }
    return {};
}

bool startup_approved_enabled(Registry& registry) {
    auto key = registry.open_key(k_startup_approved_run_key, RegistryAccess::read);
    if (!key)
        return true;
    auto value = (*key)->query(k_autostart_value_name);
    if (!value)
        return true;
    return approval_bytes_enabled(value->bytes);
}

// Replaces the whole entry, so a start that was switched off in the system's startup settings is
// on again afterwards.
std::expected<void, std::string> set_startup_approved_enabled(Registry& registry) {
    auto key = registry.create_key(k_startup_approved_run_key);
    if (!key)
        return std::unexpected("create StartupApproved key: " + key.error());
    if (auto set =
            (*key)->set(k_autostart_value_name, RegistryValue{reg_type::binary, k_approved_bytes});
        !set) {
        return std::unexpected("set StartupApproved: " + set.error());
    }
    return {};
}

// The path check makes a value left by a copy in another folder count as not registered.
bool autostart_registered(Registry& registry, std::string_view exe_path) {
    const auto value = read_run_value(registry);
    return value && run_value_matches(*value, exe_path) && startup_approved_enabled(registry);
}

void delete_run_value(Registry& registry) {
    delete_value(registry, k_run_key, k_autostart_value_name);
}

void delete_startup_approved_entry(Registry& registry) {
    delete_value(registry, k_startup_approved_run_key, k_autostart_value_name);
}

// The approval entry lives under its own key and would outlive the Run value, so the old name is
// removed from both.
void remove_legacy_run_value(Registry& registry) {
    delete_value(registry, k_run_key, k_legacy_run_value_name);
    delete_value(registry, k_startup_approved_run_key, k_legacy_run_value_name);
}

void remove_legacy_autostart(const KnownFolders& folders, ProcessRunner& runner) {
    if (auto roaming = folders.roaming_app_data()) {
        // With an error_code, remove reports a failure here instead of throwing, and the task
        // below is still deleted.
        std::error_code ignored;
        std::filesystem::remove(*roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                                    "Startup" / k_legacy_startup_shortcut,
                                ignored);
    }
    run_schtasks_delete(runner, k_legacy_logon_task);
}

void delete_delayed_logon_task(ProcessRunner& runner) {
    run_schtasks_delete(runner, k_delayed_logon_task);
}

std::expected<void, std::string> enable_autostart(const AutostartSeams& s,
                                                  std::string_view exe_path, bool start_in_tray) {
    // The flags come first: if one cannot be written, the registry is still untouched. If a later
    // step fails, the flag stays on, and boot_safe_autostart_sync tries again when it finds the
    // start unregistered.
    if (auto on = write_pref_flag(s.folders, k_pref_autostart_enabled, true); !on)
        return on;
    if (auto tray = write_pref_flag(s.folders, k_pref_start_in_tray, start_in_tray); !tray)
        return tray;
    remove_legacy_autostart(s.folders, s.runner);
    remove_legacy_run_value(s.registry);
    delete_delayed_logon_task(s.runner);
    if (auto run = write_run_value(s.registry, exe_path, start_in_tray); !run)
        return run;
    if (auto approved = set_startup_approved_enabled(s.registry); !approved)
        return approved;
    // The same check that get_autostart_enabled uses, so success means the registration can be
    // read back, not only that the writes reported no error.
    if (!autostart_registered(s.registry, exe_path)) {
        return std::unexpected(std::string(k_autostart_verification_failed));
    }
    return {};
}

// Each step runs whatever became of the one before. The start-in-tray flag is left as it is, so
// that choice survives switching autostart off and on.
void disable_autostart(const AutostartSeams& s) {
    (void)write_pref_flag(s.folders, k_pref_autostart_enabled, false);
    delete_run_value(s.registry);
    delete_startup_approved_entry(s.registry);
    delete_delayed_logon_task(s.runner);
    remove_legacy_run_value(s.registry);
    remove_legacy_autostart(s.folders, s.runner);
}

void boot_safe_autostart_sync(const AutostartSeams& s) {
    remove_legacy_run_value(s.registry);
    remove_legacy_autostart(s.folders, s.runner);
    // Matters when the registration below is found intact or the executable's path is unknown:
    // those ways out delete no task, while disabling and enabling both do.
    if (any_kernel_anticheat(s.drive))
        delete_delayed_logon_task(s.runner);
    // An unreadable flag reads as off too, and so also takes the registration away.
    if (!read_pref_flag(s.folders, k_pref_autostart_enabled)) {
        disable_autostart(s);
        return;
    }
    const auto exe = current_exe_path(s.folders);
    if (!exe)
        return;
    if (autostart_registered(s.registry, *exe))
        return;
    if (auto enabled = enable_autostart(s, *exe, read_pref_flag(s.folders, k_pref_start_in_tray));
        !enabled) {
        s.err << k_autostart_sync_failed_line << enabled.error() << std::endl;
    }
}

// Gentler than the boot sync: it neither adds a missing Run value nor removes the current one. A
// value that holds another path is left alone; one that matches gets its approval entry renewed.
void sync_autostart_on_setup(const AutostartSeams& s) {
    if (!read_pref_flag(s.folders, k_pref_autostart_enabled))
        return;
    remove_legacy_run_value(s.registry);
    remove_legacy_autostart(s.folders, s.runner);
    if (any_kernel_anticheat(s.drive))
        delete_delayed_logon_task(s.runner);
    const auto exe = current_exe_path(s.folders);
    if (!exe)
        return;
    const auto value = read_run_value(s.registry);
    if (!value)
        return;
    if (run_value_matches(*value, *exe)) {
        (void)set_startup_approved_enabled(s.registry);
        delete_delayed_logon_task(s.runner);
    }
}

bool boot_safe_autostart_disabled(const KnownFolders& folders) {
    return boot_safe_mode() && !read_pref_flag(folders, k_pref_autostart_enabled);
}

// Flag and registry must agree: with the flag on but the Run value gone or its approval off, the
// answer is false.
bool get_autostart_enabled(const AutostartSeams& s) {
    if (!read_pref_flag(s.folders, k_pref_autostart_enabled))
        return false;
    const auto exe = current_exe_path(s.folders);
    return exe && autostart_registered(s.registry, *exe);
}

std::expected<std::string, std::string> set_autostart_enabled(
    const AutostartSeams& s, const std::function<void()>& disable_framework_autostart, bool enabled,
    std::optional<bool> start_in_tray_on_login) {
    if (!enabled) {
        // Calling an empty std::function throws, hence the test.
        if (disable_framework_autostart)
            disable_framework_autostart();
        disable_autostart(s);
        return "ok";
    }
    // Looked up before anything changes, so an error here leaves flags, registry and the
    // framework's autostart as they were.
    const auto exe = current_exe_path(s.folders);
    if (!exe)
        return std::unexpected(exe.error());
    // Without a choice from the caller the stored flag holds; an explicit false wins over a stored
    // true, and enable_autostart then stores it.
    const bool start_in_tray =
        start_in_tray_on_login.value_or(read_pref_flag(s.folders, k_pref_start_in_tray));
    if (disable_framework_autostart)
        disable_framework_autostart();
    if (auto done = enable_autostart(s, *exe, start_in_tray); !done)
        return std::unexpected(done.error());
    return "ok";
}

bool get_autostart_start_in_tray(const AutostartSeams& s) {
    return read_pref_flag(s.folders, k_pref_start_in_tray);
}

std::expected<std::string, std::string> set_autostart_start_in_tray(
    const AutostartSeams& s, const std::function<void()>& disable_framework_autostart,
    bool enabled) {
    // Stored even while autostart is off, so that a later switch-on without a choice of its own
    // picks it up.
    if (auto written = write_pref_flag(s.folders, k_pref_start_in_tray, enabled); !written) {
        return std::unexpected(written.error());
    }
    if (!read_pref_flag(s.folders, k_pref_autostart_enabled))
        return "ok";
    const auto exe = current_exe_path(s.folders);
    if (!exe)
        return std::unexpected(exe.error());
    if (disable_framework_autostart)
        disable_framework_autostart();
    // The tray setting is a switch inside the Run value, so the value has to be written anew for
    // --minimized to appear or go.
    if (auto done = enable_autostart(s, *exe, enabled); !done)
        return std::unexpected(done.error());
    return "ok";
}

// The orvexia:: prefix is needed in these members: each has the name of the free function it
// calls, and inside the class the bare name finds the member.
bool RegistryAutostart::boot_safe_autostart_disabled() {
    return orvexia::boot_safe_autostart_disabled(seams_.folders);
}

void RegistryAutostart::boot_safe_autostart_sync() {
    orvexia::boot_safe_autostart_sync(seams_);
}

std::expected<std::string, std::string> RegistryAutostart::current_exe_path() const {
    return orvexia::current_exe_path(seams_.folders);
}

bool RegistryAutostart::autostart_registered(const std::string& exe_path) const {
    return orvexia::autostart_registered(seams_.registry, exe_path);
}

}  // namespace orvexia
