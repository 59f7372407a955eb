#include "portal/portal_passthrough.h"

#include <array>

#include "core/json.h"
#include "core/secrets.h"
#include "portal/credential_store.h"
#include "portal/portal_get.h"
#include "portal/request_signing.h"
#include "text/trim.h"

namespace orvexia {
namespace {

constexpr std::array<std::string_view, 5> k_client_api_methods = {"GET", "PUT", "POST", "PATCH",
                                                                  "DELETE"};

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> recompact_json_body(std::string_view body) {
    auto value = parse_outside_json(trim_unicode(body));
    if (!value)
        return std::unexpected("invalid JSON body: " + value.error());
    try {
        return value->dump();
    } catch (const Json::exception& e) {
        return std::unexpected(std::string("re-serialize body: ") + e.what());
    }
}

std::expected<PortalHttpResult, std::string> portal_http_post_json(const PortalSeams& seams,
                                                                   const std::string& url,
                                                                   const std::string& body) {
    auto client = build_portal_http_client(seams.client);
    if (!client)
        return std::unexpected(client.error());
    auto written = recompact_json_body(body);
    if (!written)
        return std::unexpected(written.error());
    auto request = portal_command_request("POST", url, std::move(*written), k_post_json_timeout);
    if (!request)
        return std::unexpected(request.error());
    sign_portal_request(seams, *request, std::nullopt, "POST", request->url, request->body);
    return send_portal_request(*client, *request);
}

bool is_portal_agent_path(std::string_view url) {
    return url.find("/api/agent/") != std::string_view::npos;
}

std::expected<PortalHttpResult, std::string> portal_http_client_api(
    const PortalSeams& seams, const std::string& url, const std::string& method,
    const std::optional<std::string>& body, const std::optional<std::string>& manager_token) {
    auto client = build_portal_http_client(seams.client);
    if (!client)
        return std::unexpected(client.error());

    auto prepared = portal_command_request(to_upper_ascii(trim_unicode(method)), url);
    if (!prepared)
        return std::unexpected(prepared.error());
    PortalHttpRequest& request = *prepared;
    const std::string body_text = body.value_or("");

    // The page's token is checked before it is registered: a registered secret
    // is kept for the life of the process. One longer than the stored token may
    // be is refused here; one the client refuses in a header (a control
    // character) is not registered and is refused by the client when sent, with
    // the client's own text. A method the command never sends is still the
    // first refusal.
    std::optional<std::string> bearer;
    std::expected<void, std::string> valid_token;
    if (manager_token) {
        std::string trimmed = trim_unicode(*manager_token);
        valid_token = check_sent_token_length("managerToken", trimmed, k_manager_token_max_bytes);
        if (!trimmed.empty() && valid_token) {
            if (is_valid_header_value(trimmed))
                register_secret(trimmed);
            bearer = std::move(trimmed);
        }
    } else {
        bearer = read_manager_session_token(seams.folders, seams.protector);
    }

    bool known = false;
    for (std::string_view m : k_client_api_methods)
        known = known || request.method == m;
    if (!known)
        return std::unexpected("unsupported HTTP method: " + request.method);
    if (!valid_token)
        return std::unexpected("request failed: " + valid_token.error());

    // The client sends https only and refuses header values with control
    // characters, so the token cannot leave in the clear or split a header.
    if (bearer && !bearer->empty())
        request.headers.emplace_back("Authorization", "Bearer " + *bearer);
    if (!body_text.empty() && request.method != "GET")
        attach_json_body(request, body_text);
    if (is_portal_agent_path(request.url)) {
        // Signed over the body actually sent: a GET goes without one.
        sign_portal_request(seams, request, read_mirrored_device_id(seams.folders), request.method,
                            request.url, request.body);
    }
    return send_portal_request(*client, request);
}

}  // namespace orvexia
