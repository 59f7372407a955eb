#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/runtime_state.h"
#include "core/usb_records.h"
#include "posture/posture_records.h"
#include "posture/usb_queue.h"

namespace orvexia {

inline constexpr const char* k_sync_agent_version = "1.0.0";
inline constexpr const char* k_sync_os_family = "windows";

// The four quick host queries of a sync, taken on the sync's own thread.
struct SyncHostFacts {
    std::string os_version;
    std::string os_kernel;  // empty when the build number cannot be read
    std::string hostname;
    bool wazuh_service_running = false;
};

// What the sync reads of the shared state before the posture job runs.
struct SyncStateFacts {
    std::uint64_t usb_devices_count = 0;
    bool critical_threat = false;
    bool network_isolated = false;
};

// Connected USB storage devices, counted only while monitoring is on; a
// poisoned status lock counts 0.
std::uint64_t sync_usb_device_count(RuntimeUiState& state);
SyncStateFacts read_sync_state_facts(RuntimeUiState& state);

// The 17 posture values (keys in ascending byte order).
Json sync_posture_object(const PostureProbe& probe, const SyncStateFacts& state,
                         const SyncHostFacts& host);

// The whole document: deviceId (trimmed, also when empty), localIp (only when
// non-blank, trimmed), posture, usbEvents (only when there are events).
Json sync_document(std::string_view device_id, const std::optional<std::string>& local_ip,
                   Json posture, const std::vector<UsbPortalEvent>& events);

// Events a sync took out of the state's queue.
struct TakenUsbEvents {
    std::vector<UsbPortalEvent> events;
    std::uint64_t drops_seen = 0;  // the state's usb_events_dropped at the take
};

// Takes every pending event out of the queue; a poisoned queue gives none and
// stays as it is.
TakenUsbEvents take_pending_usb_events(RuntimeUiState& state);

// Puts events taken by a sync that was not accepted back in front of the ones
// queued since, keeping the newest 200; unless switching monitoring off dropped
// the queue since they were taken, which drops them too. A poisoned queue drops
// them.
void return_usb_events(RuntimeUiState& state, TakenUsbEvents taken);

}  // namespace orvexia
