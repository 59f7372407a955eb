#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvexia {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD (the
// WHATWG / Unicode "substitution of maximal subparts" rule). Valid input is
// returned unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// The length in bytes of decode_utf8_lossy(bytes), found without building it:
// each maximal invalid subpart becomes the three bytes of U+FFFD.
std::size_t decoded_utf8_lossy_size(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The longest prefix of `text` that is at most `max_bytes` long and does not end
// inside a multi-byte UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Decodes the one code point at text[at] (at < text.size()) into `code_point` and
// returns the number of bytes it takes. On an invalid sequence `code_point` is -1
// and the length is that of the maximal invalid subpart (at least 1), so that a
// loop over a text steps over each subpart the way decode_utf8_lossy replaces it.
std::size_t decode_utf8_char(std::string_view text, std::size_t at, std::int32_t& code_point);

// The UTF-8 bytes of one code point (below 0x110000): one to four of them.
struct Utf8Char {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }
};
Utf8Char encode_utf8(std::uint32_t code_point);

// Appends the UTF-8 bytes of `code_point` to `out`.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace orvexia
