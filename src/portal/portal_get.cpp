/*
 * Runs the portal's GET commands and turns each outcome into a status with UTF-8 text, or into an
 * error string. portal_http_get builds a client, makes the request with a checked URL, signs it
 * and sends it once; the first step that fails ends the call with its text. Signing comes last
 * before sending because it covers the method, URL and body in their final form. An HTTP status
 * such as 404 is a result, not an error.
 */
#include "portal/portal_get.h"

#include "portal/credential_store.h"
#include "portal/request_signing.h"
#include "portal/url_normalizer.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {

std::expected<PortalHttpResult, std::string> to_portal_http_result(
    const PortalHttpResponse& response) {
    if (is_valid_utf8(response.body))
        return PortalHttpResult{response.status, response.body};
    // Measured first: a reply of invalid bytes would be refused only after it
    // had been decoded at three times its size.
    if (!portal_answer_can_hold(response.status, decoded_utf8_lossy_size(response.body)))
        return std::unexpected(portal_answer_too_large_text());
    return PortalHttpResult{response.status, decode_utf8_lossy(response.body)};
}

std::expected<PortalHttpResult, std::string> to_portal_http_result(PortalHttpResponse&& response) {
    // A body of up to the reply bound is not copied when it is UTF-8 already.
    if (is_valid_utf8(response.body))
        return PortalHttpResult{response.status, std::move(response.body)};
    // A named rvalue reference is an lvalue, so this calls the const& overload, not itself; that
    // one measures the body and then refuses or decodes it.
    return to_portal_http_result(response);
}

std::string portal_request_error_text(const PortalHttpError& error) {
    return (error.kind == PortalHttpErrorKind::send ? "request failed: " : "read body failed: ") +
           error.text;
}

std::expected<std::string, std::string> portal_request_url(std::string_view url) {
    const std::string trimmed = trim_unicode(url);
    // The check sees the trimmed text, so only a control character that trimming leaves in place
    // is refused.
    if (auto bad = url_control_character(trimmed))
        return std::unexpected("request failed: builder error: invalid URL (" + *bad + ")");
    return normalize_portal_base_url(trimmed);
}

void attach_json_body(PortalHttpRequest& request, std::string body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
}

std::expected<PortalHttpRequest, std::string> portal_command_request(
    std::string method, std::string_view url, std::optional<std::string> json_body,
    std::optional<std::chrono::milliseconds> timeout) {
    auto request_url = portal_request_url(url);
    if (!request_url)
        return std::unexpected(request_url.error());
    PortalHttpRequest request;
    request.method = std::move(method);
    request.url = std::move(*request_url);
    request.timeout = timeout;
    // An empty string still counts as given: Content-Type is then sent with an empty body.
    if (json_body)
        attach_json_body(request, std::move(*json_body));
    return request;
}

std::expected<PortalHttpResult, std::string> send_portal_request(const PortalHttpClient& client,
                                                                 const PortalHttpRequest& request) {
    auto response = client.send(request);
    if (!response)
        return std::unexpected(portal_request_error_text(response.error()));
    return to_portal_http_result(std::move(*response));
}

std::expected<PortalHttpResult, std::string> portal_http_get(
    const PortalSeams& seams, const std::string& url, const std::optional<std::string>& device_id) {
    // Built for each call, so a change to the roots or pins in the environment takes effect at the
    // next one.
    auto client = build_portal_http_client(seams.client);
    if (!client)
        return std::unexpected(client.error());
    auto request = portal_command_request("GET", url);
    if (!request)
        return std::unexpected(request.error());
    std::optional<std::string> caller_id;
    if (device_id) {
        std::string trimmed = trim_unicode(*device_id);
        if (!trimmed.empty())
            caller_id = std::move(trimmed);
    }
    // Signs request->url, the normalised form that is sent, not the caller's `url`. The last
    // argument is the body, empty as in the request.
    sign_portal_request(seams, *request, caller_id, "GET", request->url, "");
    return send_portal_request(*client, *request);
}

std::expected<PortalHttpResult, std::string> verify_agent_registration(const PortalSeams& seams,
                                                                       const std::string& url) {
    return portal_http_get(seams, url, std::nullopt);
}

}  // namespace orvexia
