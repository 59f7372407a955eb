#include "core/log_text.h"

#include <cctype>
#include <cstdint>

#include "text/quote.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

constexpr std::string_view k_scheme_end = "://";

// What a URL parser drops wherever it stands in a URL.
bool is_dropped_by_parsers(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// A space or another control ends a URL in running text.
bool ends_url(unsigned char c) {
    return (c <= 0x20 && !is_dropped_by_parsers(c)) || c == 0x7F;
}

bool ends_authority(unsigned char c) {
    return c == '/' || c == '\\' || c == '?' || c == '#' || ends_url(c);
}

// Whether `authority` (what parsers drop taken out) is a host, with a port of
// decimal digits in range when it has one: a name of the characters a host may
// hold, or an IPv6 literal in brackets.
bool is_host_and_port(std::string_view authority) {
    std::size_t port_start = std::string_view::npos;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        for (const char c : authority.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        }
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return false;
            port_start = close + 2;
        }
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (host.empty())
            return false;
        for (const char ch : host) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80 && !std::isalnum(c) &&
                std::string_view("-._~%!$&'()*+,;=").find(ch) == std::string_view::npos)
                return false;
        }
        if (colon != std::string_view::npos)
            port_start = colon + 1;
    }
    if (port_start == std::string_view::npos)
        return true;
    unsigned long port = 0;
    for (const char c : authority.substr(port_start)) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + static_cast<unsigned long>(c - '0');
        if (port > 65535)
            return false;
    }
    return true;
}

// Where the host of a URL begins, given where its authority does: past the
// user information when there is some, parsed or not. The authority runs, after
// any slashes, to the first "/", "\", "?" or "#" (or to the URL's end: white
// space or a control, but for what parsers drop); its user information to its
// last "@". When it holds none, and is a host (with a port) as it stands, an "@"
// further on is in the URL's path or query. When it is none, the text does not
// parse as a URL and a password may hold "/", "?" or "#": the user information
// may then run to the last "@" before the URL ends, and all of that is left out.
//
// `open` is set when the text ended before that was settled: what follows it
// could still move the host's start.
std::size_t host_start(std::string_view text, std::size_t authority, bool* open = nullptr) {
    std::size_t start = authority;
    while (start < text.size() && (text[start] == '/' || text[start] == '\\'))
        ++start;
    std::size_t at_sign = std::string_view::npos;
    std::string kept;
    std::size_t i = start;
    for (; i < text.size() && !ends_authority(static_cast<unsigned char>(text[i])); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '@')
            at_sign = i;
        if (!is_dropped_by_parsers(c))
            kept += static_cast<char>(c);
    }
    if (open)
        *open = i == text.size();
    if (at_sign != std::string_view::npos)
        return at_sign + 1;
    if (is_host_and_port(kept))
        return authority;
    // A URL that starts later is not this one's.
    for (; i < text.size() && !ends_url(static_cast<unsigned char>(text[i])); ++i) {
        if (text[i] == '@')
            at_sign = i;
        else if (text.compare(i, k_scheme_end.size(), k_scheme_end) == 0)
            break;
    }
    if (open)
        *open = i == text.size();
    return at_sign == std::string_view::npos ? authority : at_sign + 1;
}

}  // namespace

std::string without_url_user_info(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t scheme_end = text.find(k_scheme_end, i);
        if (scheme_end == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::size_t authority = scheme_end + k_scheme_end.size();
        out.append(text.substr(i, authority - i));
        i = host_start(text, authority);
    }
    return out;
}

std::size_t url_settled_length(std::string_view text) {
    for (std::size_t i = 0;;) {
        const std::size_t scheme_end = text.find(k_scheme_end, i);
        if (scheme_end == std::string_view::npos) {
            // A ":" or ":/" at the end may still begin a URL's "://".
            std::size_t partial = 0;
            for (std::size_t n = k_scheme_end.size() - 1; n > 0 && partial == 0; --n) {
                if (text.ends_with(k_scheme_end.substr(0, n)))
                    partial = n;
            }
            return text.size() - partial;
        }
        bool open = false;
        i = host_start(text, scheme_end + k_scheme_end.size(), &open);
        if (open)
            return scheme_end;
    }
}

std::string visible_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::int32_t cp = 0;
        const std::size_t n = decode_utf8_char(text, i, cp);
        if (cp < 0) {
            append_visible_bytes(out, text.substr(i, n));
        } else if (cp == '\n' || cp == '\t') {
            out += static_cast<char>(cp);
        } else if (cp == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // dropped
        } else if (is_shown_escaped(cp)) {
            append_visible_escape(out, static_cast<std::uint32_t>(cp));
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

VisibleText audit_visible_prefix(std::string_view text, std::size_t want) {
    VisibleText out;
    for (std::size_t i = 0; i < text.size();) {
        if (out.text.size() >= want) {
            out.whole = false;
            break;
        }
        if (text.compare(i, k_scheme_end.size(), k_scheme_end) == 0) {
            out.text += k_scheme_end;
            i = host_start(text, i + k_scheme_end.size());
            continue;
        }
        std::int32_t cp = 0;
        const std::size_t n = decode_utf8_char(text, i, cp);
        if (cp < 0) {
            out.text += "\xEF\xBF\xBD";
        } else if (cp == '\t' || cp == '\n') {
            out.text += ' ';
        } else if (cp == '\r') {
            // dropped
        } else if (is_shown_escaped(cp)) {
            append_visible_escape(out.text, static_cast<std::uint32_t>(cp));
        } else {
            out.text.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace orvexia
