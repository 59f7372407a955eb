/*
 * Builds the application's context out of compiled-in constants and looks things up in it.
 * generated_context fills one AppConfig, parses its version text into the package record, copies
 * the built-in icon pixels into a WindowIcon and returns them all with the caller's asset table. A
 * constant that breaks a rule ends in a panic, not in an error value, so a caller gets a complete
 * context or none. The functions share no state, and each call builds its result anew.
 */
#include "config/app_config.h"

#include <algorithm>
#include <charconv>

#include "config/app_icon.h"
#include "core/panic.h"

namespace orvexia {

namespace {

std::uint64_t parse_number(std::string_view part, std::string_view whole) {
    std::uint64_t value = 0;
    // from_chars takes no sign or blank for an unsigned value and stops at the first non-digit, so
    // "1x" leaves end short of the part's end. A number too large for 64 bits is reported through
    // ec.
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // No leading zeros in a semantic version's numbers.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
        (part.size() > 1 && part.front() == '0')) {
        panic("invalid semantic version: " + std::string(whole));
    }
    return value;
}

// The first image (32 by 32) of the application icon, decoded when the program
// was built.
WindowIcon make_default_window_icon() {
    WindowIcon icon;
    const auto frame = app_icon_first_frame_rgba();
    // Must come before the copy: the array holds exactly 32 * 32 * 4 = 4096 bytes, and a longer
    // frame would be written past its end.
    if (frame.size() != icon.rgba.size())
        panic("the application icon's first image is not 32 by 32");
    std::copy(frame.begin(), frame.end(), icon.rgba.begin());
    return icon;
}

}  // namespace

SemanticVersion parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    std::string_view core = text;
    // The build part is cut off first because it may itself hold a '-': "1.0.0+a-b" has build
    // "a-b" and no pre-release.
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
    // Without a first dot, second stays npos; first + 1 would wrap to 0 and search from the start.
    auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos)
        panic("invalid semantic version: " + std::string(text));
    v.major = parse_number(core.substr(0, first), text);
    v.minor = parse_number(core.substr(first + 1, second - first - 1), text);
    v.patch = parse_number(core.substr(second + 1), text);
    return v;
}

// The reference points into config.windows: it lasts only while config lives and that vector is
// unchanged.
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
    // config may be moved from only now, since package above was filled from its name and version.
    return AppContext{std::move(config), assets, make_default_window_icon(), std::move(package)};
}

std::optional<std::string> wazuh_manager_ipv4_setting() {
    const std::string value = ORVEXIA_WAZUH_MANAGER_IPV4;
    if (value.empty())
        return std::nullopt;
    return value;
}

}  // namespace orvexia
