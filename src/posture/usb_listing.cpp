/*
 * Turns the inventory script's output into device records. parse_usb_scan_output trims and parses
 * the text, then hands parse_usb_listing an array, and string_member supplies a fallback for each
 * member that cannot be used.
 */
#include "posture/usb_listing.h"

#include "text/trim.h"

namespace orvexia {
namespace {

std::string string_member(const Json& value, const char* key, const char* fallback) {
    // A value that is not an object, an absent key and a member that is not a string all end at
    // the fallback.
    if (value.is_object()) {
        const auto it = value.find(key);
        if (it != value.end() && it->is_string())
            return it->get<std::string>();
    }
    return fallback;
}

}  // namespace

std::vector<UsbStorageDevice> parse_usb_listing(const Json& values) {
    std::vector<UsbStorageDevice> devices;
    for (const Json& value : values) {
        devices.push_back(UsbStorageDevice{
            .name = string_member(value, "FriendlyName", "Unknown USB"),
            .device_id = string_member(value, "InstanceId", ""),
            .status = string_member(value, "Status", "Unknown"),
        });
    }
    return devices;
}

std::expected<std::vector<UsbStorageDevice>, std::string> parse_usb_scan_output(
    std::string_view stdout_text) {
    const std::string text = trim_unicode(stdout_text);
    if (text.empty() || text == "null")
        return std::vector<UsbStorageDevice>{};
    // With exceptions off, bad input comes back as a discarded value, which has to be checked
    // before use.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::unexpected(std::string("Scan output is not JSON"));
    if (parsed.is_array())
        return parse_usb_listing(parsed);
    // Looping over a bare object would visit its members, turning one device with three members
    // into three.
    Json::array_t single;
    single.push_back(std::move(parsed));
    return parse_usb_listing(Json(std::move(single)));
}

}  // namespace orvexia
