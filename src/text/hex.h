#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvexia {

// `bytes` as two hexadecimal digits each, in lower or upper case.
std::string encode_hex(std::string_view bytes, bool upper_case);
std::string encode_hex(std::span<const std::uint8_t> bytes, bool upper_case);

// The bytes that pairs of hexadecimal digits (either letter case) stand for;
// none for an odd length or any other character.
std::optional<std::string> decode_hex(std::string_view text);

// The value of one hexadecimal digit (either letter case), or -1.
int hex_digit_value(char c);

}  // namespace orvexia
