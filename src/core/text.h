#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orvexia {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD (the
// WHATWG / Unicode "substitution of maximal subparts" rule). Valid input is
// returned unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Unicode White_Space trimming at both ends. Invalid UTF-8 is decoded lossily first.
std::string trim_unicode(std::string_view text);

// Where the text that trim_unicode keeps lies in `text`, as [first, second) byte
// offsets (both at the end when it is all white space). Reads only the white
// space at the two ends.
std::pair<std::size_t, std::size_t> unicode_trim_bounds(std::string_view text);

// Full Unicode lower-casing (utf8proc's mapping, with U+0130 going to "i̇").
std::string to_lower_unicode(std::string_view text);

// ASCII-only lower-casing; other bytes are copied unchanged.
std::string to_lower_ascii(std::string_view text);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// The longest prefix of `text` that is at most `max_bytes` long and does not end
// inside a multi-byte UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Base64 (RFC 4648) of `bytes`, in the standard alphabet or the URL-safe one
// ("-" and "_" for "+" and "/"), with or without its "=" padding.
enum class Base64Alphabet { standard, url_safe };
std::string encode_base64(std::string_view bytes, Base64Alphabet alphabet, bool padded);

// `bytes` as two hexadecimal digits each, in lower or upper case.
std::string encode_hex(std::string_view bytes, bool upper_case);

// The value of one hexadecimal digit (either letter case), or -1.
int hex_digit_value(char c);

// The text between double quotes with \\ \" \t \r \n \0 escaped and other control
// characters as \u{hex}, as paths and arguments are quoted in diagnostics.
std::string debug_quote(std::string_view text);

}  // namespace orvexia
