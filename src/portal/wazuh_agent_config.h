#pragma once

#include <expected>
#include <string>

#include "core/task_runtime.h"
#include "platform/clock.h"
#include "portal/portal_http_result.h"
#include "portal/portal_seams.h"

namespace orvexia {

// Page command `post_wazuh_agent_config` {url, deviceId}: a signed POST of
// {"deviceId": <trimmed>} with the posture sync's three attempts; the client is
// built and each attempt sent on `runtime`'s blocking pool, the waits between
// attempts are waits on `waits`. Any HTTP status is the result; nothing is logged.
Task<std::expected<PortalHttpResult, std::string>> post_wazuh_agent_config(TaskRuntime& runtime,
                                                                           const PortalSeams& seams,
                                                                           Scheduler& waits,
                                                                           std::string url,
                                                                           std::string device_id);

}  // namespace orvexia
