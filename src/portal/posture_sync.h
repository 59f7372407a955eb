#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime_state.h"
#include "core/task_runtime.h"
#include "platform/clock.h"
#include "platform/host_info.h"
#include "portal/portal_http_result.h"
#include "portal/portal_seams.h"
#include "posture/posture_job.h"
#include "posture/posture_records.h"

namespace orvexia {

// What one posture sync reaches: the portal seams (client settings, audit sink,
// stored credentials, signing clock), the runtime whose blocking pool runs the
// client build, the host queries and the transfers, the posture collection (one
// run in flight, shared with the snapshot command), the host queries, the Wazuh
// running test, and the scheduler the retry waits wait on.
struct SyncSeams {
    const PortalSeams& portal;
    TaskRuntime& runtime;
    PostureCollector& posture;
    const HostInfo& host;
    // Whether the Wazuh agent's service runs: a blocking query, run beside the
    // posture. The Wazuh module stands above the portal, so the wiring hands it in.
    std::function<bool()> wazuh_service_running;
    Scheduler& waits;
};

// The one posture sync (also the body of the page command `sync_agent`): client,
// document (posture measured anew, side by side with the host queries; pending
// USB events taken), signed POST with up to three attempts. Any HTTP status is a result. A final
// request failure writes ERROR portal_sync with the returned text. Events taken by a sync without a
// 2xx reply go back to the queue. `seams` and `state` must outlive the task.
Task<std::expected<PortalHttpResult, std::string>> run_agent_sync(
    const SyncSeams& seams, RuntimeUiState& state, std::string url, std::string device_id,
    std::optional<std::string> local_ip);

}  // namespace orvexia
