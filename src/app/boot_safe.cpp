#include "app/boot_safe.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "core/text.h"

namespace orvexia {
namespace {
std::atomic<bool> g_boot_safe{false};
}

void set_boot_safe_mode(bool on) { g_boot_safe.store(on, std::memory_order_relaxed); }
bool boot_safe_mode() { return g_boot_safe.load(std::memory_order_relaxed); }

bool autostart_entry_matches(const std::optional<std::string>& run_value, const std::string& exe_path,
                             const std::optional<std::string>& approval_bytes) {
    if (!run_value) return false;
    if (to_lower_unicode(*run_value).find(to_lower_unicode(exe_path)) == std::string::npos) {
        return false;
    }
    if (!approval_bytes) return true;
    return !approval_bytes->empty() && static_cast<unsigned char>((*approval_bytes)[0]) == 2;
}

bool boot_safe_gate(const AutostartRegistration& registration) {
    if (!boot_safe_mode()) return true;
    const auto exe = registration.current_exe_path();
    if (!exe) return false;
    return registration.autostart_registered(*exe);
}

bool autostart_user_enabled(const KnownFolders& folders) {
    const auto folder = data_folder(folders);
    if (!folder) return false;
    std::ifstream in(*folder / "autostart-user-enabled.txt", std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return trim_unicode(text.str()) == "1";
}

}  // namespace orvexia
