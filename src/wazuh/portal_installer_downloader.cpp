/*
 * Downloads a file over the portal's HTTP client, built anew for each call from a context whose
 * environment hides the pin setting. Transport failures become prefixed error texts, while a reply
 * with a status is handed back for the caller to judge.
 */
#include "wazuh/portal_installer_downloader.h"

namespace orvexia {

std::optional<std::string> PortalInstallerDownloader::WithoutPins::get(
    const std::string& name) const {
    if (name == "ORVEXIA_PORTAL_SPKI_PINS")
        return std::nullopt;
    return inner_.get(name);
}

// ctx_ is built from env_, so env_ must be declared first in the class.
PortalInstallerDownloader::PortalInstallerDownloader(
    const PortalClientContext& portal_ctx, std::optional<std::chrono::milliseconds> deadline)
    : env_(portal_ctx.env),
      ctx_{env_, portal_ctx.audit, portal_ctx.console, portal_ctx.notices},
      deadline_(deadline) {}

std::expected<DownloadReply, std::string> PortalInstallerDownloader::get(
    const std::string& https_url, const std::filesystem::path& target, std::uintmax_t max_bytes) {
    auto client = build_portal_http_client(ctx_);
    if (!client)
        return std::unexpected("HTTP client: " + client.error());
    PortalHttpRequest request;
    request.url = https_url;
    request.timeout = deadline_;
    // An error reply is shown by its first characters only.
    request.max_body_bytes = k_installer_error_body_max_bytes;
    auto response = client->download_to_file(request, target, max_bytes);
    if (!response) {
        const PortalHttpError& error = response.error();
        if (error.kind == PortalHttpErrorKind::write_file)
            return std::unexpected("write disk: " + error.text);
        // A body lost after a 200 is a failed download, but after a 503 the status is still
        // returned, with the read error in place of the body.
        if (error.kind != PortalHttpErrorKind::read_body)
            return std::unexpected("request: " + error.text);
        // The reply came, its body did not: its status still decides the text.
        if (error.status >= 200 && error.status <= 299)
            return std::unexpected("read body: " + error.text);
        return DownloadReply{error.status, std::unexpected(error.text)};
    }
    return DownloadReply{response->status, std::move(response->error_body)};
}

}  // namespace orvexia
