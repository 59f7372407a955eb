#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvexia {

// An http(s) URL as the WHATWG URL Standard parses and serialises it. Only the
// special schemes are parsed here; portal URLs are https.
struct WhatwgUrl {
    std::string scheme;              // lower case
    std::string username, password;  // percent-encoded
    std::string host;                // serialised: lower-case ASCII, IPv4 dotted, IPv6 in brackets
    std::optional<std::uint16_t> port;    // none when absent or the scheme's default
    std::string path;                     // serialised, starting with "/"
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    std::string serialize() const;
};

// Parses an absolute URL with a special scheme (http, https, ws, wss, ftp);
// none on a parse failure or for any other scheme.
std::optional<WhatwgUrl> parse_special_url(std::string_view input);

// `text` with each "%" and two hex digits read as the byte they spell; any
// other "%" stays as written.
std::string percent_decode(std::string_view text);

// The portal host alias: the bare host is requested under its "www." form.
inline constexpr const char* k_portal_bare_host = ORVEXIA_PORTAL_BARE_HOST;

// The URL actually requested: trimmed, canonically serialised, the bare portal
// host replaced by its "www." form. Text that does not parse comes back trimmed.
std::string normalize_portal_base_url(std::string_view text);

// The first control character (C0 or DEL) of `url`, as "control character 0xNN
// at byte N"; none when it has none. The HTTP layer takes a URL as a C string,
// so a NUL would end it early and a request would go to another URL than the
// text that was checked and signed; no control character belongs in a URL.
std::optional<std::string> url_control_character(std::string_view url);

// The path field of the signing string: the serialised path without query or
// fragment ("/" when empty), or the whole text when it is no absolute URL.
std::string portal_signing_path(std::string_view url);

}  // namespace orvexia
