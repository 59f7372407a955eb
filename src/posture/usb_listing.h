#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/usb_records.h"

namespace orvexia {

// One device per value: FriendlyName / InstanceId / Status when they are strings,
// else "Unknown USB" / "" / "Unknown".
std::vector<UsbStorageDevice> parse_usb_listing(const Json& values);

// The devices in the inventory script's standard output: a JSON array of device
// objects, or one object (PowerShell unwraps a one-element array). Blank output
// and "null" mean none; anything else that is not JSON is "Scan output is not
// JSON", so that a scan whose output cannot be read never passes for "no devices".
std::expected<std::vector<UsbStorageDevice>, std::string> parse_usb_scan_output(
    std::string_view stdout_text);

}  // namespace orvexia
