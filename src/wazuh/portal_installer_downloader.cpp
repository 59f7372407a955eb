#include "wazuh/portal_installer_downloader.h"

namespace orvexia {

std::optional<std::string> PortalInstallerDownloader::WithoutPins::get(const std::string& name) const {
    if (name == "ORVEXIA_PORTAL_SPKI_PINS") return std::nullopt;
    return inner_.get(name);
}

PortalInstallerDownloader::PortalInstallerDownloader(const PortalClientContext& portal_ctx)
    : env_(portal_ctx.env), ctx_{env_, portal_ctx.audit, portal_ctx.console, portal_ctx.notices} {}

std::expected<DownloadReply, std::string> PortalInstallerDownloader::get(const std::string& https_url) {
    auto client = build_portal_http_client(ctx_);
    if (!client) return std::unexpected("HTTP client: " + client.error());
    PortalHttpRequest request;
    request.url = https_url;
    request.max_body_bytes = std::nullopt;  // an installer, not a portal reply
    auto response = client->send(request);
    if (!response) {
        // The reply came, its body did not: its status still decides the text.
        if (response.error().kind == PortalHttpErrorKind::read_body) {
            return DownloadReply{response.error().status, std::unexpected(response.error().text)};
        }
        return std::unexpected("request: " + response.error().text);
    }
    return DownloadReply{response->status, std::move(response->body)};
}

}  // namespace orvexia
