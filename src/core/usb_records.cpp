/*
 * Converts the USB records to JSON objects, adding the keys in the order they are to appear. The
 * status conversion reuses the device conversion for each list entry. Key spelling is part of the
 * output: devices and status use snake_case, events use camelCase.
 */
#include "core/usb_records.h"

namespace orvexia {

OrderedJson to_ordered_json(const UsbStorageDevice& device) {
    OrderedJson j = OrderedJson::object();
    j["name"] = device.name;
    j["device_id"] = device.device_id;
    j["status"] = device.status;
    return j;
}

OrderedJson to_ordered_json(const UsbStatus& status) {
    OrderedJson devices = OrderedJson::array();
    // Keeps the order of the scan's list; with no devices the key still holds an empty array.
    for (const auto& d : status.connected_storage_devices)
        devices.push_back(to_ordered_json(d));
    OrderedJson j = OrderedJson::object();
    j["policy_active"] = status.policy_active;
    j["connected_storage_devices"] = std::move(devices);
    j["blocked_count"] = status.blocked_count;
    j["allowed_count"] = status.allowed_count;
    j["last_check"] = status.last_check;
    j["last_scan"] = status.last_scan;
    return j;
}

OrderedJson to_ordered_json(const UsbPortalEvent& event) {
    OrderedJson j = OrderedJson::object();
    j["kind"] = event.kind;
    j["deviceName"] = event.device_name;
    j["instanceId"] = event.instance_id;
    // An absent serial number is written as null, so the key is present in either case.
    j["serialNumber"] =
        event.serial_number ? OrderedJson(*event.serial_number) : OrderedJson(nullptr);
    j["occurredAt"] = event.occurred_at;
    j["sourceKey"] = event.source_key;
    return j;
}

}  // namespace orvexia
