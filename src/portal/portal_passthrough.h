#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "portal/portal_http_result.h"
#include "portal/portal_seams.h"

namespace orvexia {

// A page-composed POST may take its time on the portal's side.
inline constexpr std::chrono::milliseconds k_post_json_timeout{45'000};

// The page's JSON text written anew: compact, object keys sorted at every
// depth, the last of duplicate keys kept. Errors: "invalid JSON body: ...",
// "re-serialize body: ...".
std::expected<std::string, std::string> recompact_json_body(std::string_view body);

// Page command `portal_http_post_json` {url, body}: the recompacted body as a
// POST signed with the stored credentials (no device header without them),
// 45-second time-out, one attempt.
std::expected<PortalHttpResult, std::string> portal_http_post_json(const PortalSeams& seams,
                                                                   const std::string& url,
                                                                   const std::string& body);

// Whether a (normalised) URL is one of the portal's signed agent paths.
bool is_portal_agent_path(std::string_view url);

// Page command `portal_http_client_api` {url, method, body?, managerToken?}: one
// request as the signed-in manager. Bearer token: `managerToken` trimmed (blank
// means none) or, when the argument is absent, the stored one. Agent paths are
// also signed with the mirrored device id; other paths carry no device header.
std::expected<PortalHttpResult, std::string> portal_http_client_api(
    const PortalSeams& seams, const std::string& url, const std::string& method,
    const std::optional<std::string>& body, const std::optional<std::string>& manager_token);

}  // namespace orvexia
