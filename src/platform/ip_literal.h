#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvexia {

// The bytes of a numeric address in the operating system's strict text form
// (inet_pton here, InetPton on Windows): four dotted decimal parts, or eight
// hexadecimal groups with at most one "::" and an optional dotted tail. No
// brackets, port, zone or white space; none for anything else.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4_literal(std::string_view text);
std::optional<std::array<std::uint8_t, 16>> parse_ipv6_literal(std::string_view text);

}  // namespace orvexia
