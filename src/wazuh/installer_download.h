#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvexia {

struct DownloadReply {
    std::uint16_t status = 0;
    // The body, or why it could not be read.
    std::expected<std::string, std::string> body;
};

// One GET of the installer. Wired to the portal's HTTP client with its settings
// (time-outs, redirect cap, TLS minimum, public roots and extra roots) but
// without the portal's key pins: the package host is not the portal, and with
// pins set every download would fail. Redirects are followed only to https URLs.
// The error is a transport failure: "HTTP client: " and the builder's text when
// the client cannot be built, else "request: " and the request's error text.
class InstallerDownloader {
  public:
    virtual ~InstallerDownloader() = default;
    virtual std::expected<DownloadReply, std::string> get(const std::string& https_url) = 0;
};

// "404 Not Found": the code and its standard reason phrase, or the code and
// "<unknown status code>".
std::string http_status_text(std::uint16_t status);

// Downloads `url` (https only) into `target`, which is created afresh and
// exclusively. Errors begin with "DOWNLOAD_FAILED: ".
std::expected<void, std::string> download_installer(InstallerDownloader& downloader,
                                                    const std::string& url,
                                                    const std::filesystem::path& target);

}  // namespace orvexia
