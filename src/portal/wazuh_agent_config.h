#pragma once

#include <expected>
#include <string>

#include "platform/clock.h"
#include "portal/portal_seams.h"

namespace orvexia {

// Page command `post_wazuh_agent_config` {url, deviceId}: a signed POST of
// {"deviceId": <trimmed>} with the posture sync's three attempts; waits sleep
// on `waits`. Any HTTP status is the result; nothing is logged.
std::expected<std::string, std::string> post_wazuh_agent_config(const PortalSeams& seams,
                                                                Clock& waits,
                                                                const std::string& url,
                                                                const std::string& device_id);

}  // namespace orvexia
