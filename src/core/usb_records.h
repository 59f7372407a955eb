#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvexia {

// One connected USB storage device as the inventory reports it.
struct UsbStorageDevice {
    std::string name;       // "Unknown USB" when the inventory gives none
    std::string device_id;  // device instance id, or "VOL:" + drive letter; may be empty
    std::string status;     // "Unknown" when the inventory gives none

    bool operator==(const UsbStorageDevice&) const = default;
};

inline constexpr const char* k_usb_scan_none = "none";
inline constexpr const char* k_usb_scan_ok = "ok";
inline constexpr const char* k_usb_scan_failed = "failed";

// The USB monitor's status for the page. Nothing is ever blocked:
// `blocked_count` only counts the devices of the last scan.
struct UsbStatus {
    bool policy_active = false;
    std::vector<UsbStorageDevice> connected_storage_devices;
    std::uint32_t blocked_count = 0;
    std::uint32_t allowed_count = 0;
    std::string last_check;  // Unix seconds as decimal text
    // How the monitor's last scan went since monitoring was switched on: "none"
    // (no scan has finished yet), "ok", or "failed" (the device list is then the
    // last one a scan could read, or empty). An empty list alone cannot tell
    // "no devices" from "could not look".
    std::string last_scan = k_usb_scan_none;

    bool operator==(const UsbStatus&) const = default;
};

// One USB storage change, queued for the next posture sync.
struct UsbPortalEvent {
    std::string kind;  // "INSERT" or "REMOVE"
    std::string device_name;
    std::string instance_id;
    std::optional<std::string> serial_number;  // always absent
    std::string occurred_at;                   // RFC 3339, UTC
    std::string source_key;  // "usb:" kind ":" instance id ":" queue time in Unix milliseconds

    bool operator==(const UsbPortalEvent&) const = default;
};

// The last inventory, keyed by device id.
using UsbInventory = std::map<std::string, UsbStorageDevice>;

OrderedJson to_ordered_json(const UsbStorageDevice& device);
OrderedJson to_ordered_json(const UsbStatus& status);
OrderedJson to_ordered_json(const UsbPortalEvent& event);

}  // namespace orvexia
