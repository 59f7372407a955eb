/*
 * Writes bytes as hexadecimal digits and reads them back. Both encoders end in the span overload,
 * and decode_hex takes each digit through hex_digit_value, whose -1 makes it drop the whole
 * result.
 */
#include "text/hex.h"

namespace orvexia {

std::string encode_hex(std::string_view bytes, bool upper_case) {
    // As unsigned bytes, values from 0x80 up stay positive, so c >> 4 is a valid index from 0 to
    // 15.
    return encode_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      upper_case);
}

std::string encode_hex(std::span<const std::uint8_t> bytes, bool upper_case) {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

std::optional<std::string> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_digit_value(text[i]), lo = hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "fe" gives 15 * 16 + 14 = 254.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace orvexia
