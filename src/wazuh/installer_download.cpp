/*
 * Fetches an installer package over https into a target file and turns each failure into a text
 * beginning with DOWNLOAD_FAILED. The URL text is checked and parsed first, and its re-serialized
 * form goes to the downloader passed in, which does the transfer and hands back a status. A status
 * outside 200-299 becomes an error that quotes the start of the reply body. The size limit is
 * worked out separately from the environment and is an argument of the download, so the two steps
 * can be used apart.
 */
#include "wazuh/installer_download.h"

#include <map>

#include <fmt/format.h>

#include "portal/url_normalizer.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// Counted in characters, not bytes: in UTF-8 this many can take up to 1600 bytes.
constexpr std::size_t k_body_snippet_chars = 400;

// The first `count` characters (Unicode scalar values) of valid UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
        // Steps over a lead byte and then its continuation bytes (10xxxxxx), so the cut cannot
        // fall inside a character. For the bytes 61 D0 B6, a count of 1 stops at i = 1 and a count
        // of 2 at i = 3.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    // Text with fewer characters than asked for comes back whole, as i has then reached its end.
    return text.substr(0, i);
}

bool is_https_url(std::string_view url) {
    return url.size() > 8 && equals_ignore_ascii_case(url.substr(0, 8), "https://");
}

}  // namespace

std::string http_status_text(std::uint16_t status) {
    // Built on the first call and only read afterwards; the views point at string literals, so
    // they stay valid for the life of the program.
    static const std::map<std::uint16_t, std::string_view> k_reasons = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    const auto it = k_reasons.find(status);
    // A code missing from the table still keeps its number: 599 gives "599 <unknown status code>".
    return fmt::format("{} {}", status,
                       it == k_reasons.end() ? "<unknown status code>" : it->second);
}

std::uintmax_t installer_max_bytes(const Env& env) {
    const std::string setting = trim_unicode(env.get("ORVEXIA_WAZUH_MSI_MAX_BYTES").value_or(""));
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64 - 1, so stoull cannot
    // overflow and throw. The digit test also turns down signs and units: "+5" and "64MB" both
    // give the default.
    if (setting.empty() || setting.size() > 19 ||
        setting.find_first_not_of("0123456789") != std::string::npos) {
        return k_default_installer_max_bytes;
    }
    const std::uintmax_t bytes = std::stoull(setting);
    // Zero, also when written "000", would forbid every download, so it counts as not set.
    return bytes > 0 ? bytes : k_default_installer_max_bytes;
}

std::expected<void, std::string> download_installer(InstallerDownloader& downloader,
                                                    const std::string& url,
                                                    const std::filesystem::path& target,
                                                    std::uintmax_t max_bytes) {
    // Refused before anything is sent: the request would go to the URL cut at a NUL.
    if (auto bad = url_control_character(url))
        return std::unexpected("DOWNLOAD_FAILED: request: invalid URL (" + *bad + ")");
    // Only https, so nobody on the path can swap the package on its way here.
    if (!is_https_url(url)) {
        return std::unexpected(
            std::string("DOWNLOAD_FAILED: request: only https URLs are allowed"));
    }
    // Requested as the WHATWG URL Standard reads it, the reading of the portal
    // commands and of the page: the HTTP layer reads some texts otherwise (in
    // https://a:1\@b/ the standard's host is a, libcurl's b), so the text as
    // given could send the request to another host than the one that was seen.
    const auto parsed = parse_special_url(url);
    if (!parsed)
        return std::unexpected(
            std::string("DOWNLOAD_FAILED: request: invalid URL (not an absolute URL)"));
    auto reply = downloader.get(parsed->serialize(), target, max_bytes);
    // The downloader's text already names the step that failed, so only the common prefix is
    // added, as in "DOWNLOAD_FAILED: write disk: ...".
    if (!reply)
        return std::unexpected("DOWNLOAD_FAILED: " + reply.error());
    // Having a reply is not yet success: a 404 arrives here as a value, and so would a 304.
    if (reply->status < 200 || reply->status > 299) {
        // first_chars needs valid UTF-8, hence the lossy decoding before the cut. A body that
        // could not be read leaves the snippet empty, and the status is still reported.
        const std::string body =
            reply->error_body ? decode_utf8_lossy(*reply->error_body) : std::string();
        return std::unexpected(fmt::format("DOWNLOAD_FAILED: HTTP {} body_snippet={}",
                                           http_status_text(reply->status),
                                           first_chars(body, k_body_snippet_chars)));
    }
    return {};
}

}  // namespace orvexia
