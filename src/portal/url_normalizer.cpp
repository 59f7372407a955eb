/*
 * Parses web addresses by rules modelled on the WHATWG URL Standard and writes them back in one
 * normal form. parse_special_url cuts the text into scheme, credentials, host, port, path, query
 * and fragment, and sends the host through parse_host, which decodes it and settles whether it is
 * a name or an IP address. serialize joins the parts again. On top of this,
 * normalize_portal_base_url cleans a configured address and portal_signing_path extracts the path.
 * Text that does not parse is handed back by these two instead of raising an error.
 */
#include "portal/url_normalizer.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "platform/ip_literal.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Doubles as the list of accepted schemes: parse_special_url refuses a scheme that has no port
// here, "file" included.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// The sets build on each other: userinfo contains path, which contains query. Fragment stands
// apart, since it leaves "#" alone but encodes the backtick.
enum class EncodeSet { c0, fragment, query, special_query, path, userinfo };

bool in_set(unsigned char c, EncodeSet set) {
    // Control characters and bytes outside ASCII are encoded in each set. "%" is in none of them,
    // so escapes already in the text stay as they are.
    if (c < 0x20 || c > 0x7E)
        return true;
    switch (set) {
        case EncodeSet::c0:
            return false;
        case EncodeSet::fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::special_query:
            return in_set(c, EncodeSet::query) || c == '\'';
        case EncodeSet::path:
            return in_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::userinfo:
            return in_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' ||
                   c == '@' || (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

// Works byte by byte: a two-byte UTF-8 character C3 A9 becomes "%C3%A9". Encoding the result again
// changes nothing.
std::string percent_encode(std::string_view text, EncodeSet set) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_set(c, set)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// WHATWG IPv4 number: decimal, 0x hex or leading-zero octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    int base = 10;
    // "0x1F" gives 31 and "010" gives 8, while a lone "0" stays decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        base = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        base = 8;
    }
    // Only a bare "0x" gets here with nothing left, and it counts as zero.
    if (part.empty())
        return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        int d;
        if (is_ascii_digit(c))
            d = c - '0';
        else if (base == 16 && is_ascii_hex(c))
            d = (c | 0x20) - 'a' + 10;
        else
            return std::nullopt;
        // Refuses 8 and 9 in an octal part, so "08" is not a number.
        if (d >= base)
            return std::nullopt;
        value = value * base + d;
        // Checked after each digit, which keeps the value near 2^40 at most before the next
        // multiplication, so 64 bits cannot overflow however long the part is.
        if (value > 0xFFFFFFFFull * 256)
            return std::nullopt;  // far beyond any valid address
    }
    return value;
}

// Only the last label decides: "a.b.7" and "a.0x" count, "7.example" does not. parse_host then
// demands a valid IPv4 address and does not fall back to a name.
bool ends_in_a_number(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // One trailing dot is ignored, so "1.2.3.4." is judged by its "4".
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // The empty test is needed because all_of is true for an empty range.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit))
        return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        return std::all_of(last.begin() + 2, last.end(), is_ascii_hex);
    }
    return false;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto n = ipv4_number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    // Each part but the last stands for exactly one byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // The last part fills the bytes that remain. With two parts the loop runs for i = 1, 2 and 3,
    // so the limit is 256^3; with four parts it is 256.
    std::uint64_t limit = 1;
    for (std::size_t i = numbers.size() - 1; i < 4; ++i)
        limit *= 256;
    if (numbers.back() >= limit)
        return std::nullopt;
    // For "127.1" this starts at 1 and adds 127 << 24, which gives the bytes 127, 0, 0 and 1.
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) +
           "." + std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Takes the text between the brackets and returns the address with brackets, in lower case and
// without leading zeros, so different spellings of one address compare equal.
std::optional<std::string> parse_ipv6(std::string_view inside) {
    const auto parsed = parse_ipv6_literal(inside);
    if (!parsed)
        return std::nullopt;
    const auto& bytes = *parsed;
    std::array<unsigned, 8> pieces{};
    for (int i = 0; i < 8; ++i)
        pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
    // Compress the first longest run of two or more zero pieces.
    int best_start = -1, best_len = 1;
    // Each run is measured once, because i jumps to its end. Starting from length 1 with a strict
    // comparison leaves a lone zero piece alone and prefers the first of two equal runs.
    for (int i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && pieces[i] == 0)
            continue;
        ignore0 = false;
        // The piece before the run has already written one ":", so a single one completes the
        // "::"; at the very start both are needed. For 2001:db8:0:0:0:0:0:1 the output grows from
        // "2001:db8:" to "2001:db8::" and then "2001:db8::1".
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = pieces[i];
        // The body runs at least once, so a zero piece outside the run is written as "0" and not
        // as nothing.
        do {
            piece.insert(piece.begin(), hex[v & 15]);
            v >>= 4;
        } while (v);
        out += piece;
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

// Applied after decoding, so an escape cannot bring a delimiter into a host: "a%2Fb" turns into
// "a/b" and is refused. "%" is listed too, which refuses doubly escaped hosts.
bool is_forbidden_domain_code_point(unsigned char c) {
    if (c <= 0x20 || c == 0x7F)
        return true;
    return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Gives the normalised host, or none if it is empty, malformed or holds a forbidden character.
std::optional<std::string> parse_host(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    if (input.front() == '[') {
        // A lone "[" fails this test, so the subtraction of two below cannot wrap around.
        if (input.back() != ']')
            return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // Decoding comes first so that the later checks see the real characters; the bytes must be
    // valid UTF-8 before they go to the IDN conversion.
    const std::string decoded = percent_decode(input);
    if (!is_valid_utf8(decoded))
        return std::nullopt;
    std::string ascii;
    const bool all_ascii = std::all_of(decoded.begin(), decoded.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (all_ascii) {
        ascii = to_lower_ascii(decoded);
    } else {
        char* out = nullptr;
        // UTS 46 non-transitional processing, as the URL Standard's domain-to-ASCII.
        if (idn2_to_ascii_8z(decoded.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) !=
            IDN2_OK) {
            return std::nullopt;
        }
        // The library allocated this buffer, so it is copied first and then released with
        // idn2_free.
        ascii = to_lower_ascii(out);
        idn2_free(out);
    }
    if (ascii.empty())
        return std::nullopt;
    for (const char c : ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    // Must follow decoding and conversion, or an address in disguise would pass as a name:
    // "%3127.0.0.1" is 127.0.0.1.
    if (ends_in_a_number(ascii))
        return parse_ipv4(ascii);
    return ascii;
}

// Escaped dots count as dots in either case, so "%2E" in a path is resolved and not kept as a
// segment.
bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignore_ascii_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignore_ascii_case(s, ".%2e") ||
           equals_ignore_ascii_case(s, "%2e.") || equals_ignore_ascii_case(s, "%2e%2e");
}

}  // namespace

// Makes a single pass: "%2541" becomes "%41" and is not decoded further. An incomplete or invalid
// escape such as "%4" or "%zz" is kept as written.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
            is_ascii_hex(text[i + 2])) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An empty password loses its colon, so "user:@h" is written "user@h". Query and fragment are
// optional values, so an empty but present query keeps its "?".
std::string WhatwgUrl::serialize() const {
    std::string out = scheme + "://";
    if (!username.empty() || !password.empty()) {
        out += username;
        if (!password.empty())
            out += ":" + password;
        out += "@";
    }
    out += host;
    if (port)
        out += ":" + std::to_string(*port);
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

// Returns none for a missing or unlisted scheme, a bad host or a bad port. The index i moves
// forward through the cleaned text, and each stage starts where the one before stopped.
std::optional<WhatwgUrl> parse_special_url(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // anywhere are dropped.
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20)
        --e;
    std::string input;
    for (const char c : raw.substr(b, e - b)) {
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;
    }

    std::size_t i = 0;
    if (input.empty() || !is_ascii_alpha(input[0]))
        return std::nullopt;
    while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) ||
                                input[i] == '+' || input[i] == '-' || input[i] == '.')) {
        ++i;
    }
    if (i >= input.size() || input[i] != ':')
        return std::nullopt;
    WhatwgUrl url;
    url.scheme = to_lower_ascii(input.substr(0, i));
    const auto scheme_port = default_port(url.scheme);
    if (!scheme_port)
        return std::nullopt;
    ++i;
    while (i < input.size() && (input[i] == '/' || input[i] == '\\'))
        ++i;

    // Authority: up to the first "/", "\", "?" or "#".
    std::size_t auth_end = i;
    while (auth_end < input.size() && input[auth_end] != '/' && input[auth_end] != '\\' &&
           input[auth_end] != '?' && input[auth_end] != '#') {
        ++auth_end;
    }
    std::string_view authority = std::string_view(input).substr(i, auth_end - i);
    i = auth_end;
    // The last "@" separates the credentials, so in "a@b@h" the host is "h" and the user name
    // becomes "a%40b". Splitting at the first would yield another host.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        // The first colon ends the user name; later ones belong to the password, so "u:p:q" gives
        // the password "p%3Aq".
        const std::size_t colon = userinfo.find(':');
        url.username = percent_encode(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != std::string_view::npos) {
            url.password = percent_encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
        }
        authority = authority.substr(at + 1);
    }
    // Host and port: a ":" outside brackets starts the port.
    std::size_t port_colon = std::string_view::npos;
    bool in_brackets = false;
    // The colons inside "[::1]" must not be taken for the start of a port, hence the bracket flag.
    for (std::size_t k = 0; k < authority.size(); ++k) {
        if (authority[k] == '[')
            in_brackets = true;
        if (authority[k] == ']')
            in_brackets = false;
        if (authority[k] == ':' && !in_brackets) {
            port_colon = k;
            break;
        }
    }
    // Without a port colon the length is npos, which takes the whole authority.
    auto host = parse_host(authority.substr(0, port_colon));
    if (!host)
        return std::nullopt;
    url.host = *host;
    if (port_colon != std::string_view::npos) {
        const std::string_view port_text = authority.substr(port_colon + 1);
        // A colon with nothing after it is accepted and means no port was given.
        if (!port_text.empty()) {
            std::uint32_t port = 0;
            for (const char c : port_text) {
                if (!is_ascii_digit(c))
                    return std::nullopt;
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                // Tested after each digit, so a long run of digits is refused before the 32-bit
                // value can overflow.
                if (port > 65535)
                    return std::nullopt;
            }
            if (port != *scheme_port)
                url.port = static_cast<std::uint16_t>(port);
        }
    }

    // Path.
    std::vector<std::string> segments;
    // Skips the slash that opens the path, because the join below puts one before each segment.
    if (i < input.size() && (input[i] == '/' || input[i] == '\\'))
        ++i;
    std::string buffer;
    for (;; ++i) {
        const bool at_end = i >= input.size();
        const char c = at_end ? '\0' : input[i];
        // A segment ends at a slash of either kind, at "?" or "#", or at the end of the text.
        // Leaving the loop by break skips the increment, so i still points at the "?" or "#".
        if (at_end || c == '/' || c == '\\' || c == '?' || c == '#') {
            const bool slash = !at_end && (c == '/' || c == '\\');
            // Going up removes the last segment, and at the root nothing happens: "/a/b/../c"
            // becomes "/a/c" and "/../x" becomes "/x".
            if (is_double_dot(buffer)) {
                if (!segments.empty())
                    segments.pop_back();
                // A dot segment at the end leaves an empty segment so that the path keeps its
                // final slash: "/a/." becomes "/a/" and "/a/.." becomes "/".
                if (!slash)
                    segments.emplace_back();
            } else if (is_single_dot(buffer)) {
                if (!slash)
                    segments.emplace_back();
            } else {
                // Empty segments are kept, so "/a//b" stays as it is, and an address without a
                // path gets one empty segment, which gives "/".
                segments.push_back(percent_encode(buffer, EncodeSet::path));
            }
            buffer.clear();
            if (!slash)
                break;
        } else {
            buffer += c;
        }
    }
    for (const auto& s : segments)
        url.path += "/" + s;
    if (url.path.empty())
        url.path = "/";

    // If the path ended at "#", this is skipped and a later "?" is part of the fragment.
    if (i < input.size() && input[i] == '?') {
        const std::size_t hash = input.find('#', i + 1);
        url.query =
            percent_encode(std::string_view(input).substr(
                               i + 1, hash == std::string::npos ? std::string::npos : hash - i - 1),
                           EncodeSet::special_query);
        i = hash == std::string::npos ? input.size() : hash;
    }
    if (i < input.size() && input[i] == '#') {
        url.fragment = percent_encode(std::string_view(input).substr(i + 1), EncodeSet::fragment);
    }
    return url;
}

std::string normalize_portal_base_url(std::string_view text) {
    const std::string trimmed = trim_unicode(text);
    if (trimmed.empty())
        return trimmed;
    auto url = parse_special_url(trimmed);
    if (!url)
        return trimmed;
    if (url->host == k_portal_bare_host)
        url->host = std::string("www.") + k_portal_bare_host;
    return url->serialize();
}

std::optional<std::string> url_control_character(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F)
            return fmt::format("control character 0x{:02X} at byte {}", c, i);
    }
    return std::nullopt;
}

std::string portal_signing_path(std::string_view text) {
    auto url = parse_special_url(text);
    if (!url)
        return std::string(text);
    return url->path;
}

}  // namespace orvexia
