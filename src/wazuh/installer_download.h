#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace orvexia {

// A real Wazuh agent installer is a few megabytes; a body past this bound (the
// setting ORVEXIA_WAZUH_MSI_MAX_BYTES, in bytes, replaces it) is no installer,
// and its transfer ends there instead of filling the disk.
inline constexpr std::uintmax_t k_default_installer_max_bytes = 256u << 20;
// The most of an error reply that is held; its first 400 characters are shown.
inline constexpr std::size_t k_installer_error_body_max_bytes = 64u << 10;

// The bound from the setting ORVEXIA_WAZUH_MSI_MAX_BYTES (decimal bytes, more
// than 0), else the default.
std::uintmax_t installer_max_bytes(const Env& env);

struct DownloadReply {
    std::uint16_t status = 0;
    // Only for a status outside 200-299: its body, or why it could not be read.
    std::expected<std::string, std::string> error_body = std::string();
};

// One GET of the installer. Wired to the portal's HTTP client with its settings
// (time-outs, redirect cap, TLS minimum, public and extra roots) but without the
// portal's key pins: the package host is not the portal, and with pins set every
// download would fail. Redirects are followed only to https URLs.
// A 2xx body is streamed to `target`, which it replaces whole once it has
// arrived in full; more than `max_bytes` of it ends the transfer. The body of any
// other status comes back in the reply. The error names the failed step:
// "HTTP client: " and the builder's text, "request: " (no reply), "read body: "
// (a 2xx body cut off, too large or out of time) or "write disk: ", each with
// the underlying text.
class InstallerDownloader {
  public:
    virtual ~InstallerDownloader() = default;
    virtual std::expected<DownloadReply, std::string> get(const std::string& https_url,
                                                          const std::filesystem::path& target,
                                                          std::uintmax_t max_bytes) = 0;
};

// "404 Not Found": the code and its standard reason phrase, or the code and
// "<unknown status code>".
std::string http_status_text(std::uint16_t status);

// Downloads `url` (https only, no control character, parsable as a URL) into
// `target`, at most `max_bytes` of it; what is requested is the URL's WHATWG
// serialisation. Errors begin with "DOWNLOAD_FAILED: ".
std::expected<void, std::string> download_installer(InstallerDownloader& downloader,
                                                    const std::string& url,
                                                    const std::filesystem::path& target,
                                                    std::uintmax_t max_bytes);

}  // namespace orvexia
