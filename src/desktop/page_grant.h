#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace orvexia {

// How a granted framework function's arguments are scoped.
enum class GrantScope {
    none,
    save_dialog_paths,  // writes only to a path the save dialog returned in this process
    url_patterns,       // opens only mailto:, tel:, http:// and https:// URLs
};

struct GrantEntry {
    std::string_view function;  // "<facility>|<command>", as the page names it
    GrantScope scope;
};

// The framework functions the page may call: only those the page uses, only
// from the window "main", only while it shows the application's own origin.
// The program's own commands are not framework functions and are not in here.
class PageGrant {
  public:
    explicit PageGrant(std::string app_origin) : app_origin_(std::move(app_origin)) {}

    static std::span<const GrantEntry> entries();

    // The entry allowing the call, or "Command {name} not allowed by ACL".
    std::expected<GrantEntry, std::string> check(std::string_view function,
                                                 std::string_view window_label,
                                                 std::string_view origin) const;

    static bool url_allowed(std::string_view url);

  private:
    std::string app_origin_;
};

// The paths the save dialog returned in this process, the only ones the page's
// file writing may write to.
class SaveDialogPaths {
  public:
    void remember(const std::filesystem::path& chosen);
    std::expected<void, std::string> check_write(const std::filesystem::path& path) const;

  private:
    static std::filesystem::path key(const std::filesystem::path& p);
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> chosen_;
};

}  // namespace orvexia
