/*
 * Decides which framework functions the page may call and which files it may write. PageGrant
 * matches a call against a fixed table and hands back the entry; the entry's scope is only a label
 * there, and the caller has to apply url_allowed or check_write itself. SaveDialogPaths keeps the
 * dialog's answers in normalised form under a mutex, and both its methods build their keys the
 * same way.
 */
#include "desktop/page_grant.h"

#include <algorithm>
#include <array>

#include "text/lower.h"

namespace orvexia {
namespace {

// The size must follow the list: a row too many does not compile, while a row too few leaves an
// entry with an empty name that an empty function name would match.
constexpr std::array<GrantEntry, 13> k_entries = {{
    // Native events the page listens to ("update-available", "main-window-shown", "tray-about").
    {"event|listen", GrantScope::none},
    {"event|unlisten", GrantScope::none},
    // The frameless window's own title bar.
    {"window|is_maximized", GrantScope::none},
    {"window|minimize", GrantScope::none},
    {"window|toggle_maximize", GrantScope::none},
    {"window|internal_toggle_maximize", GrantScope::none},
    {"window|close", GrantScope::none},
    // Saving the signals report.
    {"dialog|save", GrantScope::none},
    {"fs|write_file", GrantScope::save_dialog_paths},
    // Operating-system notifications.
    {"notification|is_permission_granted", GrantScope::none},
    {"notification|request_permission", GrantScope::none},
    {"notification|notify", GrantScope::none},
    // Portal and help links in the default browser.
    {"opener|open_url", GrantScope::url_patterns},
}};

}  // namespace

std::span<const GrantEntry> PageGrant::entries() {
    return k_entries;
}

std::expected<GrantEntry, std::string> PageGrant::check(std::string_view function,
                                                        std::string_view window_label,
                                                        std::string_view origin) const {
    const auto it = std::find_if(k_entries.begin(), k_entries.end(),
                                 [&](const GrantEntry& e) { return e.function == function; });
    if (it == k_entries.end() || window_label != "main" || origin != app_origin_) {
        return std::unexpected("Command " + std::string(function) + " not allowed by ACL");
    }
    return *it;
}

bool PageGrant::url_allowed(std::string_view url) {
    const std::string lower = to_lower_ascii(url.substr(0, 8));
    return lower.starts_with("mailto:") || lower.starts_with("tel:") ||
           lower.starts_with("http://") || lower.starts_with("https://");
}

std::filesystem::path SaveDialogPaths::key(const std::filesystem::path& p) {
    // Works on the text without resolving links: "/a/./b" and "/a/b" give the same key.
    return std::filesystem::absolute(p).lexically_normal();
}

void SaveDialogPaths::remember(const std::filesystem::path& chosen) {
    std::lock_guard lock(mutex_);
    // Nothing removes a path again, so it stays writable for the life of this object; choosing it
    // twice changes nothing.
    chosen_.insert(key(chosen));
}

std::expected<void, std::string> SaveDialogPaths::check_write(
    const std::filesystem::path& path) const {
    // The dialog never answers with "..": resolved by text it could name another
    // file than the one reached through a linked folder.
    const bool climbs =
        std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
    // Relative paths are refused here because key would otherwise complete them from the current
    // directory. Only a whole component ".." counts as climbing, so a file named "a..b" passes.
    if (path.empty() || !path.is_absolute() || climbs) {
        return std::unexpected(
            std::string("file write refused: not a path chosen in the save dialog"));
    }
    std::lock_guard lock(mutex_);
    if (!chosen_.contains(key(path))) {
        return std::unexpected(
            std::string("file write refused: not a path chosen in the save dialog"));
    }
    return {};
}

}  // namespace orvexia
