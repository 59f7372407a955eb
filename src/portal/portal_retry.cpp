#include "portal/portal_retry.h"

#include <array>

#include "portal/portal_get.h"
#include "text/lower.h"

namespace orvexia {
namespace {

// Tested in this order. The client's own send failures all read "error sending
// request for url (...)", so every connection-level failure of it is transient;
// its refusals before sending ("builder error: ...") are not.
constexpr std::array<std::string_view, 11> k_transient_markers = {
    "hang up",    "connection reset",   "broken pipe",        "timed out",
    "timeout",    "connection aborted", "unexpected eof",     "error sending request",
    "econnreset", "econnrefused",       "connection refused",
};

}  // namespace

Millis portal_retry_wait(std::uint32_t index) {
    if (index == 0)
        return Millis{0};
    return Millis{static_cast<Millis::rep>(index) * 500 + 600};
}

bool is_transient_network_error(std::string_view error_text) {
    const std::string lower = to_lower_unicode(error_text);
    for (std::string_view marker : k_transient_markers) {
        if (lower.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

Task<std::expected<PortalHttpResult, std::string>> send_portal_request_with_retry(
    TaskRuntime& runtime, const PortalHttpClient& client,
    std::function<PortalHttpRequest()> make_attempt, Scheduler& waits) {
    std::string error;
    for (std::uint32_t i = 0; i < k_portal_retry_attempts; ++i) {
        if (i > 0)
            co_await wait_for(waits, portal_retry_wait(i));
        auto result = co_await runtime.offload(
            [&client, &make_attempt] { return send_portal_request(client, make_attempt()); });
        if (result)
            co_return std::move(result);
        error = std::move(result.error());
        if (!is_transient_network_error(error))
            break;
    }
    co_return std::unexpected(std::move(error));
}

}  // namespace orvexia
