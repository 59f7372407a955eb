#include "config/app_config.h"

#include <charconv>

#include "core/panic.h"

namespace orvexia {

namespace {

std::uint64_t parse_number(std::string_view part, std::string_view whole) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // No leading zeros in a semantic version's numbers.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
        (part.size() > 1 && part.front() == '0')) {
        panic("invalid semantic version: " + std::string(whole));
    }
    return value;
}

// The first frame of the application icon: a rounded tile in the accent colour
// with a lighter shield, drawn here so the build needs no image decoder.
WindowIcon make_default_window_icon() {
    WindowIcon icon;
    const int n = k_window_icon_size;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            std::uint8_t* px = &icon.rgba[static_cast<std::size_t>((y * n + x) * 4)];
            const int dx = std::min(x, n - 1 - x), dy = std::min(y, n - 1 - y);
            const bool corner = dx < 4 && dy < 4 && (4 - dx) * (4 - dx) + (4 - dy) * (4 - dy) > 18;
            if (corner)
                continue;  // transparent
            const int cx = x - n / 2;
            const bool shield =
                y >= 7 && y <= 25 && std::abs(cx) * 2 <= (y < 16 ? 18 : 18 - (y - 16) * 2);
            px[0] = shield ? 0xF6 : 0xC4;
            px[1] = shield ? 0xE7 : 0x5C;
            px[2] = shield ? 0xDE : 0x26;
            px[3] = 0xFF;
        }
    }
    return icon;
}

}  // namespace

SemanticVersion parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    std::string_view core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (v.build.empty())
            panic("invalid semantic version: " + std::string(text));
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (v.pre_release.empty())
            panic("invalid semantic version: " + std::string(text));
    }
    auto first = core.find('.');
    auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos)
        panic("invalid semantic version: " + std::string(text));
    v.major = parse_number(core.substr(0, first), text);
    v.minor = parse_number(core.substr(first + 1, second - first - 1), text);
    v.patch = parse_number(core.substr(second + 1), text);
    return v;
}

const WindowConfig& main_window_config(const AppConfig& config) {
    for (const WindowConfig& w : config.windows) {
        if (w.label == "main")
            return w;
    }
    panic("the configuration has no window \"main\"");
}

AppContext generated_context(AssetTable assets) {
    AppConfig config;
    config.product_name = "Orvexia";
    config.version = "1.0.0";
    config.identifier = "com.velmora.agent";
    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Orvexia";
    main.width = 1280;
    main.height = 800;
    main.min_width = 900;
    main.min_height = 520;
    config.windows.push_back(main);
    config.content_security_policy = std::string(k_content_security_policy);
    config.dev_url = "http://localhost:1420/";
    config.frontend_dist = "../web/dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    config.bundle_licence_file = "resources/eula-combined.rtf";
    // Deployment settings (CMake cache): the update host and the key that signs
    // the update packages.
    config.updater.endpoints = {"https://" ORVEXIA_UPDATER_HOST
                                "/updates/{{target}}/{{arch}}/latest.json"};
    config.updater.pubkey = ORVEXIA_UPDATER_PUBKEY;
    config.updater.active = true;

    PackageInfo package{
        .name = config.product_name,
        .version = parse_semantic_version(config.version),
        .authors = "Velmora Security",
        .description =
            "Orvexia \xE2\x80\x94 NIS2 device agent (portal enrollment, Wazuh telemetry, "
            "compliance).",
        .package_name = "orvexia-desktop-agent",
    };
    return AppContext{std::move(config), assets, make_default_window_icon(), std::move(package)};
}

std::optional<std::string> wazuh_manager_ipv4_setting() {
    const std::string value = ORVEXIA_WAZUH_MANAGER_IPV4;
    if (value.empty())
        return std::nullopt;
    return value;
}

}  // namespace orvexia
