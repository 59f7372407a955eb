#include "portal/posture_sync.h"

#include <asio/experimental/awaitable_operators.hpp>

#include "portal/device_identity.h"
#include "portal/portal_get.h"
#include "portal/portal_retry.h"
#include "portal/redaction.h"
#include "portal/request_signing.h"
#include "portal/sync_payload.h"
#include "text/trim.h"
#include "wazuh/service_control.h"

namespace orvexia {
namespace {

bool is_success(std::uint16_t status) {
    return status >= 200 && status <= 299;
}

}  // namespace

Task<std::expected<PortalHttpResult, std::string>> run_agent_sync(
    const SyncSeams& seams, RuntimeUiState& state, std::string url, std::string device_id,
    std::optional<std::string> local_ip) {
    TaskRuntime& runtime = seams.runtime;
    // Reads the extra roots file and the pin settings.
    auto build = [&seams] { return build_portal_http_client(seams.portal.client); };
    auto client = co_await runtime.offload(build);
    if (!client)
        co_return std::unexpected(client.error());
    // Refused before any posture tool runs.
    auto checked_url = portal_request_url(url);
    if (!checked_url)
        co_return std::unexpected(checked_url.error());
    const std::string request_url = std::move(*checked_url);

    const std::string trimmed_id = trim_unicode(device_id);
    // The device count is read before the posture job, the events taken after it,
    // so events recorded while the tools run go out with this sync.
    const SyncStateFacts facts = read_sync_state_facts(state);

    // The host queries start tools too (the Wazuh service query); they do not
    // depend on the posture, so both run at once.
    auto query_host = [&seams] {
        SyncHostFacts host;
        host.os_version = os_info_for_portal(seams.host);
        host.os_kernel = windows_build_number(seams.host).value_or("");
        host.hostname = portal_hostname(seams.host);
        host.wazuh_service_running = get_wazuh_service_running_cmd(seams.tools);
        return host;
    };
    using namespace asio::experimental::awaitable_operators;
    auto [probe, host] = co_await (seams.posture.collect() && runtime.offload(query_host));
    if (!probe)
        co_return std::unexpected("posture spawn_blocking: " + probe.error());

    TakenUsbEvents taken = take_pending_usb_events(state);
    Json doc =
        sync_document(trimmed_id, local_ip, sync_posture_object(*probe, facts, host), taken.events);
    redact_sensitive_fields(doc);

    const std::string body = to_json_text(doc);

    std::function<PortalHttpRequest()> make_attempt = [&] {
        PortalHttpRequest request;
        request.method = "POST";
        request.url = request_url;
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body;
        sign_portal_request(seams.portal, request, trimmed_id, "POST", request_url, body);
        return request;
    };
    auto result = co_await send_portal_request_with_retry(runtime, *client, std::move(make_attempt),
                                                          seams.waits);

    // Events of a sync the portal did not accept are kept for the next one.
    if (!result || !is_success(result->status))
        return_usb_events(state, std::move(taken));
    if (!result && seams.portal.client.audit)
        seams.portal.client.audit("ERROR", "portal_sync", result.error());
    co_return std::move(result);
}

}  // namespace orvexia
