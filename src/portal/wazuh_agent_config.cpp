/*
 * Sends a device id to the portal as a signed JSON POST. The client is built first, then the URL
 * is checked, and a failure of either ends the command before any request is made. The retry
 * helper then calls a factory that builds and signs a fresh request for each attempt.
 */
#include "portal/wazuh_agent_config.h"

#include "core/json.h"
#include "portal/portal_get.h"
#include "portal/portal_retry.h"
#include "portal/request_signing.h"
#include "text/trim.h"

namespace orvexia {

Task<std::expected<PortalHttpResult, std::string>> post_wazuh_agent_config(TaskRuntime& runtime,
                                                                           const PortalSeams& seams,
                                                                           Scheduler& waits,
                                                                           std::string url,
                                                                           std::string device_id) {
    // Reads the extra roots file and the pin settings.
    auto build = [&seams] { return build_portal_http_client(seams.client); };
    auto client = co_await runtime.offload(build);
    if (!client)
        co_return std::unexpected(client.error());
    auto checked_url = portal_request_url(url);
    if (!checked_url)
        co_return std::unexpected(checked_url.error());
    const std::string request_url = std::move(*checked_url);
    // The trimmed id goes into both the body and the signing call, so the two agree.
    const std::string id = trim_unicode(device_id);
    const std::string body = to_json_text(Json{{"deviceId", id}});

    // Captures by reference; the locals live in the coroutine frame, which lasts until the awaited
    // send has finished.
    std::function<PortalHttpRequest()> make_attempt = [&] {
        PortalHttpRequest request;
        request.method = "POST";
        request.url = request_url;
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
        // Signs the same URL and body strings that the request carries, anew on each call.
        sign_portal_request(seams, request, id, "POST", request_url, body);
        return request;
    };
    co_return co_await send_portal_request_with_retry(runtime, *client, std::move(make_attempt),
                                                      waits);
}

}  // namespace orvexia
