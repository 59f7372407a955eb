/*
 * Assembles the JSON document a sync sends and manages the USB events that travel with it. State
 * flags, the posture probe and host facts are merged into one posture object, which is then
 * wrapped with the device id, address and events. Events are taken out of the shared queue for a
 * sync and handed back if it is not accepted, so each take should be paired with a return on
 * failure.
 */
#include "portal/sync_payload.h"

#include <iterator>

#include "text/trim.h"

namespace orvexia {

std::uint64_t sync_usb_device_count(RuntimeUiState& state) {
    if (!state.usb_monitor_enabled->load())
        return 0;
    auto status = state.usb_status->lock();
    if (!status)
        return 0;
    return (*status)->connected_storage_devices.size();
}

SyncStateFacts read_sync_state_facts(RuntimeUiState& state) {
    return SyncStateFacts{sync_usb_device_count(state), state.critical_threat.load(),
                          state.network_isolated.load()};
}

Json sync_posture_object(const PostureProbe& probe, const SyncStateFacts& state,
                         const SyncHostFacts& host) {
    const FirewallStatus& fw = probe.audit.firewall;
    Json posture = Json::object();
    // One disabled profile out of the three is enough to report the firewall as off.
    posture["firewallEnabled"] = fw.domain_enabled && fw.private_enabled && fw.public_enabled;
    posture["windowsUpdateOk"] = probe.audit.updates.pending_count == 0;
    posture["antivirusActive"] = probe.audit.antivirus_active;
    posture["uacEnabled"] = probe.audit.uac_enabled;
    posture["diskEncrypted"] = probe.disk_encrypted;
    posture["usbDevicesCount"] = state.usb_devices_count;
    posture["integrityOk"] = probe.integrity.ok;
    posture["integrityDevMode"] = probe.integrity.dev_mode;
    posture["integrityStatusCode"] = probe.integrity.status_code;
    posture["criticalThreat"] = state.critical_threat;
    posture["networkIsolated"] = state.network_isolated;
    posture["osVersion"] = host.os_version;
    posture["osFamily"] = k_sync_os_family;
    posture["osKernel"] = host.os_kernel;
    posture["hostname"] = host.hostname;
    posture["agentVersion"] = k_sync_agent_version;
    posture["wazuhServiceRunning"] = host.wazuh_service_running;
    return posture;
}

Json sync_document(std::string_view device_id, const std::optional<std::string>& local_ip,
                   Json posture, const std::vector<UsbPortalEvent>& events) {
    Json doc = Json::object();
    doc["deviceId"] = trim_unicode(device_id);
    if (local_ip) {
        // Trimmed before the test, so an address of only spaces leaves the key out altogether.
        std::string ip = trim_unicode(*local_ip);
        if (!ip.empty())
            doc["localIp"] = std::move(ip);
    }
    doc["posture"] = std::move(posture);
    if (!events.empty()) {
        // As generic objects, so their keys are sorted like the rest of the document.
        Json list = Json::array();
        for (const UsbPortalEvent& event : events)
            list.push_back(Json(to_ordered_json(event)));
        doc["usbEvents"] = std::move(list);
    }
    return doc;
}

// Swapping with an empty vector empties the queue in one step under its lock, without copying
// events.
TakenUsbEvents take_pending_usb_events(RuntimeUiState& state) {
    auto queue = state.usb_events->lock();
    if (!queue)
        return {};
    TakenUsbEvents taken;
    taken.events.swap(**queue);
    // Read while the queue lock is still held, so the count belongs to the same moment as the
    // events taken.
    taken.drops_seen = state.usb_events_dropped.load(std::memory_order_relaxed);
    return taken;
}

void return_usb_events(RuntimeUiState& state, TakenUsbEvents returned) {
    std::vector<UsbPortalEvent>& taken = returned.events;
    if (taken.empty())
        return;
    auto queue = state.usb_events->lock();
    if (!queue)
        return;
    // A changed count means the queue was dropped after the take; putting the older events back
    // would undo that.
    if (state.usb_events_dropped.load(std::memory_order_relaxed) != returned.drops_seen)
        return;
    std::vector<UsbPortalEvent>& pending = **queue;
    // The returned events are older, so the pending ones go behind them and the queue stays in
    // time order.
    taken.insert(taken.end(), std::make_move_iterator(pending.begin()),
                 std::make_move_iterator(pending.end()));
    // Trims from the front, where the oldest are: with a cap of 200, 150 returned plus 100 pending
    // make 250, and the first 50 are erased.
    if (taken.size() > k_usb_event_queue_cap)
        taken.erase(taken.begin(),
                    taken.end() - static_cast<std::ptrdiff_t>(k_usb_event_queue_cap));
    pending = std::move(taken);
}

}  // namespace orvexia
