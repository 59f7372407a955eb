#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "portal/credential_store.h"
#include "portal/portal_http_result.h"
#include "portal/portal_seams.h"

namespace orvexia {

// The unregistration gives up after 5 seconds, whatever the client's deadline.
inline constexpr std::chrono::milliseconds k_unregister_timeout{5'000};
// The longest enrolment token sent: the page's pairing codes are seven
// characters, and no code the portal issues comes near this.
inline constexpr std::size_t k_enrollment_token_max_bytes = 4096;
// The answer to an unregistration without a device id; nothing is sent.
inline constexpr const char* k_empty_device_id_body = R"({"error":"empty device_id"})";

// The enrolment body: enrollment_token and hostname always (trimmed, also when
// empty), hardware_id and display_name only when non-blank; keys sorted.
Json enrollment_body(std::string_view enrollment_token, std::string_view hostname,
                     const std::optional<std::string>& hardware_id,
                     const std::optional<std::string>& display_name);

// Page command `enroll_agent` {url, enrollmentToken, hostname, hardwareId?,
// displayName?}: an unsigned POST without device headers; one attempt.
std::expected<PortalHttpResult, std::string> enroll_agent(
    const PortalSeams& seams, const std::string& url, const std::string& enrollment_token,
    const std::string& hostname, const std::optional<std::string>& hardware_id,
    const std::optional<std::string>& display_name);

// Page command `unregister_agent` {url, deviceId}: a signed POST of
// {"device_id": ...} with a 5-second time-out; a blank id answers 400 locally.
// Signed with the stored credentials, or with those given (read when the
// command was called).
std::expected<PortalHttpResult, std::string> unregister_agent(const PortalSeams& seams,
                                                              const std::string& url,
                                                              const std::string& device_id);
std::expected<PortalHttpResult, std::string> unregister_agent(
    const PortalSeams& seams, const std::string& url, const std::string& device_id,
    const std::optional<PortalCredentials>& credentials);

}  // namespace orvexia
