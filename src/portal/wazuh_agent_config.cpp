#include "portal/wazuh_agent_config.h"

#include "core/json.h"
#include "core/text.h"
#include "portal/portal_retry.h"
#include "portal/request_signing.h"
#include "portal/url_normalizer.h"

namespace orvexia {

std::expected<std::string, std::string> post_wazuh_agent_config(const PortalSeams& seams,
                                                                Clock& waits,
                                                                const std::string& url,
                                                                const std::string& device_id) {
    auto client = build_portal_http_client(seams.client);
    if (!client)
        return std::unexpected(client.error());
    const std::string id = trim_unicode(device_id);
    const std::string request_url = normalize_portal_base_url(url);
    const std::string body = to_json_text(Json{{"deviceId", id}});

    auto result = send_portal_request_with_retry(
        *client,
        [&] {
            PortalHttpRequest request;
            request.method = "POST";
            request.url = request_url;
            request.headers.emplace_back("Content-Type", "application/json");
            request.body = body;
            sign_portal_request(seams, request, id, "POST", request_url, body);
            return request;
        },
        waits);
    if (!result)
        return std::unexpected(result.error());
    return serialize_portal_http_result(*result);
}

}  // namespace orvexia
