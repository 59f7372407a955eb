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
#include "platform/process_runner.h"
#include "portal/portal_http_result.h"
#include "portal/portal_seams.h"
#include "posture/posture_records.h"

namespace orvexia {

// What one posture sync reaches: the portal seams (client settings, audit sink,
// stored credentials, signing clock), the runtime whose blocking pool runs the
// posture job, the host queries, the tools of the Wazuh running test, and the
// clock the retry waits sleep on.
struct SyncSeams {
    const PortalSeams& portal;
    TaskRuntime& runtime;
    std::function<PostureProbe()> collect_posture;  // posture_audit_blocking_task, bound
    const HostInfo& host;
    ProcessRunner& tools;
    Clock& waits;
};

// The one posture sync: client, document (posture measured anew, pending USB
// events taken), signed POST with up to three attempts. Any HTTP status is a
// result. A final request failure writes ERROR portal_sync with the returned
// text. Events taken by a sync without a 2xx reply go back to the queue.
std::expected<PortalHttpResult, std::string> run_agent_sync(
    const SyncSeams& seams, RuntimeUiState& state, std::string_view url, std::string_view device_id,
    const std::optional<std::string>& local_ip);

// Page command `sync_agent` {url, deviceId, localIp?}: the result's JSON text.
std::expected<std::string, std::string> sync_agent(const SyncSeams& seams,
                                                   const RuntimeUiStateHandle& state,
                                                   const std::string& url,
                                                   const std::string& device_id,
                                                   const std::optional<std::string>& local_ip);

}  // namespace orvexia
