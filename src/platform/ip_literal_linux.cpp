/*
 * Parses numeric addresses through one template over inet_pton, which fixes family and byte count
 * together at compile time.
 */
#include "platform/ip_literal.h"

#include <arpa/inet.h>

#include <string>

namespace orvexia {
namespace {

template <int Family, std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> parse(std::string_view text) {
    std::array<std::uint8_t, Size> bytes{};
    // inet_pton needs a terminated string, which a string_view doesn't promise; 1 is its only
    // success result.
    if (::inet_pton(Family, std::string(text).c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> parse_ipv4_literal(std::string_view text) {
    return parse<AF_INET, 4>(text);
}

std::optional<std::array<std::uint8_t, 16>> parse_ipv6_literal(std::string_view text) {
    return parse<AF_INET6, 16>(text);
}

}  // namespace orvexia
