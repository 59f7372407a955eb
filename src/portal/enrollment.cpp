#include "portal/enrollment.h"

#include "core/secrets.h"
#include "portal/portal_get.h"
#include "portal/redaction.h"
#include "portal/request_signing.h"
#include "text/trim.h"

namespace orvexia {
namespace {

void set_if_present(Json& body, const char* key, const std::optional<std::string>& value) {
    if (!value)
        return;
    std::string trimmed = trim_unicode(*value);
    if (!trimmed.empty())
        body[key] = std::move(trimmed);
}

}  // namespace

Json enrollment_body(std::string_view enrollment_token, std::string_view hostname,
                     const std::optional<std::string>& hardware_id,
                     const std::optional<std::string>& display_name) {
    Json body = Json::object();
    body["enrollment_token"] = trim_unicode(enrollment_token);
    body["hostname"] = trim_unicode(hostname);
    set_if_present(body, "hardware_id", hardware_id);
    set_if_present(body, "display_name", display_name);
    return body;
}

std::expected<PortalHttpResult, std::string> enroll_agent(
    const PortalSeams& seams, const std::string& url, const std::string& enrollment_token,
    const std::string& hostname, const std::optional<std::string>& hardware_id,
    const std::optional<std::string>& display_name) {
    auto client = build_portal_http_client(seams.client);
    if (!client)
        return std::unexpected(client.error());
    // The pairing code is a credential until the portal has used it, and a
    // registered secret is kept for the life of the process: only a token that
    // could be a code is. It goes out in the JSON body, escaped as any text
    // there, so what it holds is the portal's to judge; only its length is ours.
    const std::string token = trim_unicode(enrollment_token);
    if (auto valid =
            check_sent_token_length("enrollmentToken", token, k_enrollment_token_max_bytes);
        !valid) {
        return std::unexpected("request failed: " + valid.error());
    }
    if (!token.empty())
        register_secret(token);
    Json body = enrollment_body(token, hostname, hardware_id, display_name);
    redact_sensitive_fields(body);
    // Never signed: the device holds no credentials yet.
    auto request = portal_command_request("POST", url, to_json_text(body));
    if (!request)
        return std::unexpected(request.error());
    return send_portal_request(*client, *request);
}

std::expected<PortalHttpResult, std::string> unregister_agent(const PortalSeams& seams,
                                                              const std::string& url,
                                                              const std::string& device_id) {
    return unregister_agent(seams, url, device_id,
                            load_portal_credentials(seams.folders, seams.protector));
}

std::expected<PortalHttpResult, std::string> unregister_agent(
    const PortalSeams& seams, const std::string& url, const std::string& device_id,
    const std::optional<PortalCredentials>& credentials) {
    const std::string id = trim_unicode(device_id);
    if (id.empty())
        return PortalHttpResult{400, k_empty_device_id_body};
    auto client = build_portal_http_client(seams.client);
    if (!client)
        return std::unexpected(client.error());
    auto request = portal_command_request("POST", url, to_json_text(Json{{"device_id", id}}),
                                          k_unregister_timeout);
    if (!request)
        return std::unexpected(request.error());
    sign_portal_request(*request, id, "POST", request->url, request->body, credentials,
                        seams.clock);
    return send_portal_request(*client, *request);
}

}  // namespace orvexia
