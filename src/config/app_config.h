#pragma once

#include <optional>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"

namespace orvexia {

// The application's configuration, compiled in: nothing is read from a file at
// run time, and changing a value takes a new build.

struct WindowConfig {
    std::string label;
    std::string url;  // the page inside the application's own origin
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool centered = true;
    bool decorations = false;
    bool shadow = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool visible = true;
    bool focused = true, focusable = true;
    bool maximized = false, fullscreen = false, transparent = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; panics on anything else, since
// the version is a constant of the build.
SemanticVersion parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of a minisign public-key file
    bool active = true;  // carried, never read
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string content_security_policy;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::string bundle_licence_file;
    UpdaterConfig updater;
};

inline constexpr int k_window_icon_size = 32;

// 32 by 32 pixels, RGBA, rows from the top.
struct WindowIcon {
    int width = k_window_icon_size, height = k_window_icon_size;
    std::array<std::uint8_t, k_window_icon_size * k_window_icon_size * 4> rgba{};
};

// What the desktop host is built from.
struct AppContext {
    AppConfig config;
    AssetTable assets;
    WindowIcon default_window_icon;
    PackageInfo package;
};

// The application's own origin: the scheme under which the asset table is served.
inline constexpr std::string_view k_app_scheme = "orvexia";
inline constexpr std::string_view k_app_origin = "orvexia://localhost";

// The Wazuh manager address that network isolation lets through (a deployment
// setting); none when the build names none, and isolation is then refused.
std::optional<std::string> wazuh_manager_ipv4_setting();

// The content-security policy of the page.
inline constexpr std::string_view k_content_security_policy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: https:; connect-src 'self' https: http://localhost:*; "
    "font-src 'self' data:; frame-src 'none'";

// Builds the context from the constants and takes the asset table over. A
// constant that does not parse is a panic.
AppContext generated_context(AssetTable assets);

// The window "main" of a configuration; panics when it has none.
const WindowConfig& main_window_config(const AppConfig& config);

}  // namespace orvexia
