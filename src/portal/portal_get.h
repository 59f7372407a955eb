#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "portal/portal_http_client.h"
#include "portal/portal_http_result.h"
#include "portal/portal_seams.h"

namespace orvexia {

// Status and body of a response, the body decoded as UTF-8 (invalid sequences
// become U+FFFD). Decoding can triple a body, so one whose decoded form the page
// could never be handed (portal_answer_can_hold) is refused before it is
// decoded, with portal_answer_too_large_text.
std::expected<PortalHttpResult, std::string> to_portal_http_result(
    const PortalHttpResponse& response);
std::expected<PortalHttpResult, std::string> to_portal_http_result(PortalHttpResponse&& response);

// "request failed: ..." or "read body failed: ..." for a failed request.
std::string portal_request_error_text(const PortalHttpError& error);

// The URL a command requests: the page's text normalised (see
// normalize_portal_base_url), or "request failed: builder error: invalid URL
// (...)" when it holds a control character, before anything is signed or sent.
std::expected<std::string, std::string> portal_request_url(std::string_view url);

// Attaches `body` (JSON text) as the request's body, with Content-Type
// "application/json" after the headers it has.
void attach_json_body(PortalHttpRequest& request, std::string body);

// The request of a page command, not signed yet: `method` to `url` as
// portal_request_url checks and normalises it (its refusal is the error), with
// `json_body` attached when given and the command's own time-out when given.
std::expected<PortalHttpRequest, std::string> portal_command_request(
    std::string method, std::string_view url, std::optional<std::string> json_body = std::nullopt,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Sends `request` on `client` once and maps the outcome to the commands' shape.
std::expected<PortalHttpResult, std::string> send_portal_request(const PortalHttpClient& client,
                                                                 const PortalHttpRequest& request);

// Page command `portal_http_get` {url, deviceId?}: a signed GET of a portal URL,
// with `device_id` (trimmed; blank counts as none) as the identity when no
// credentials are stored. Blocks for the transfer: the task runs it on the
// blocking pool.
std::expected<PortalHttpResult, std::string> portal_http_get(
    const PortalSeams& seams, const std::string& url, const std::optional<std::string>& device_id);
// Page command `verify_agent_registration` {url}: the same GET without a device id.
std::expected<PortalHttpResult, std::string> verify_agent_registration(const PortalSeams& seams,
                                                                       const std::string& url);

}  // namespace orvexia
