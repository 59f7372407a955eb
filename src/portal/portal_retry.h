#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/task_runtime.h"
#include "platform/clock.h"
#include "portal/portal_http_client.h"
#include "portal/portal_http_result.h"

namespace orvexia {

// The posture sync and the Wazuh agent configuration request try three times.
inline constexpr std::uint32_t k_portal_retry_attempts = 3;

// The wait before attempt `index` (0-based): none before the first, then
// index * 500 + 600 ms (1,100 ms, 1,600 ms).
Millis portal_retry_wait(std::uint32_t index);

// Whether a failure text names a connection-level problem worth another attempt
// (refused, reset, aborted, timed out, failed to send). Letter case is ignored.
bool is_transient_network_error(std::string_view error_text);

// Up to three attempts of one request. `make_attempt` builds each attempt anew
// (so each is signed at its own moment); any HTTP status ends the loop as a
// result. A failure is retried only while its text is transient; the error is
// the last attempt's "request failed: " / "read body failed: " text. Building
// and sending an attempt run on `runtime`'s blocking pool; the waits between
// attempts are waits on `waits` (the runtime's timers, or a test's manual
// clock), so the task holds no thread meanwhile.
Task<std::expected<PortalHttpResult, std::string>> send_portal_request_with_retry(
    TaskRuntime& runtime, const PortalHttpClient& client,
    std::function<PortalHttpRequest()> make_attempt, Scheduler& waits);

}  // namespace orvexia
