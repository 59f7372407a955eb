#include "wazuh/manager_host.h"

#include <cctype>

#include "platform/ip_literal.h"

namespace orvexia {
namespace {

bool is_ipv4(std::string_view host) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (i < host.size() && std::isdigit(static_cast<unsigned char>(host[i])) && digits < 4) {
            value = value * 10 + (host[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (i == host.size())
            return parts == 4;
        if (host[i] != '.' || parts == 4)
            return false;
        ++i;
    }
}

bool is_ipv6(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty() || host.size() > 45)
        return false;
    // Hex digits, colons and the dots of an embedded IPv4 address only: the
    // address parser stops at a NUL, so "::1" followed by a NUL and markup
    // would otherwise pass as "::1".
    for (const char c : host) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return false;
    }
    return parse_ipv6_literal(host).has_value();
}

// Letters, digits, hyphens and underscores in labels of 1 to 63, joined by dots,
// at most 253 characters, with the root's dot at the end or without it. None of
// these characters means anything in ossec.conf's markup or on msiexec's
// command line.
bool is_dns_name(std::string_view host) {
    if (host.size() > 1 && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && c != '-' && c != '_')
            return false;
        if (++label > 63)
            return false;
    }
    return label > 0;
}

}  // namespace

std::expected<void, std::string> validate_manager_host(std::string_view host) {
    if (is_ipv4(host) || is_ipv6(host) || is_dns_name(host))
        return {};
    return std::unexpected(std::string(k_invalid_manager_host_text));
}

}  // namespace orvexia
