#include "portal/posture_sync.h"

#include <asio/experimental/awaitable_operators.hpp>

#include "portal/device_identity.h"
#include "portal/portal_get.h"
#include "portal/portal_retry.h"
#include "portal/redaction.h"
#include "portal/request_signing.h"
#include "portal/sync_payload.h"
#include "text/trim.h"

namespace orvexia {
namespace {

bool is_success(std::uint16_t status) {
    return status >= 200 && status <= 299;
}

// The signed POST of the document, with its retries. A URL that cannot be sent
// is no failure of its own: its refusal is a failed send, final at once as every
// failure without a transient marker is.
Task<std::expected<PortalHttpResult, std::string>> send_sync_document(
    const SyncSeams& seams, const PortalHttpClient& client, const std::string& url,
    const std::string& device_id, const std::string& body) {
    auto unsigned_request = portal_command_request("POST", url, body);
    if (!unsigned_request)
        co_return std::unexpected(unsigned_request.error());
    // Each attempt is signed afresh: the signature carries its time.
    std::function<PortalHttpRequest()> make_attempt = [&] {
        PortalHttpRequest request = *unsigned_request;
        sign_portal_request(seams.portal, request, device_id, "POST", request.url, request.body);
        return request;
    };
    co_return co_await send_portal_request_with_retry(seams.runtime, client,
                                                      std::move(make_attempt), seams.waits);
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
        host.wazuh_service_running = seams.wazuh_service_running();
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

    auto result = co_await send_sync_document(seams, *client, url, trimmed_id, body);

    // Events of a sync the portal did not accept are kept for the next one.
    if (!result || !is_success(result->status))
        return_usb_events(state, std::move(taken));
    if (!result && seams.portal.client.audit)
        seams.portal.client.audit("ERROR", "portal_sync", result.error());
    co_return std::move(result);
}

}  // namespace orvexia
