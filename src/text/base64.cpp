/*
 * Turns bytes into Base64 text and back. Encoding packs each three bytes into a 24-bit group and
 * writes it as four symbols from the chosen digit string. Decoding goes group by group through a
 * table built at compile time, knows the standard alphabet alone, and stops at the first fault
 * with a message that holds its byte offset. No state is kept between calls.
 */
#include "text/base64.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cstdint>

namespace orvexia {
namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts k_alphabet: 'A' maps to 0, '/' to 63, and a byte outside the alphabet to -1. '=' is such
// a byte, so the decoder has to deal with it before the lookup.
constexpr std::array<int, 256> make_decode_table() {
    std::array<int, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(k_alphabet[i])] = i;
    return t;
}
constexpr auto k_decode = make_decode_table();

}  // namespace

std::string encode_base64(std::string_view bytes, Base64Alphabet alphabet, bool padded) {
    const char* digits = alphabet == Base64Alphabet::standard
                             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols. Unpadded output may
    // come out shorter.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // A short last group is filled up with zero bits, which is what the strict decoder demands
        // of the bits left over.
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes take n + 1 symbols: "f" (0x66) makes the group 0x660000, whose first two six-bit
        // values, 25 and 32, give "Zg".
        for (std::size_t k = 0; k <= n; ++k)
            out += digits[(group >> (18 - 6 * k)) & 63];
        if (padded)
            out.append(3 - n, '=');
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return encode_base64(bytes, Base64Alphabet::standard, /*padded=*/true);
}

std::expected<std::string, std::string> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) {
        // Name the first symbol outside the alphabet if there is one; it is the
        // more useful fault (a space, a URL-safe character).
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (k_decode[c] < 0 && c != '=') {
                return std::unexpected(fmt::format("invalid symbol {}, offset {}", c, i));
            }
        }
        return std::unexpected(fmt::format("invalid length {} (not a multiple of 4)", text.size()));
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c == '=') {
                // One byte already needs two symbols, so '=' can stand only in the third or fourth
                // place of the last group.
                if (!last || k < 2) {
                    return std::unexpected(fmt::format("invalid padding, offset {}", i + k));
                }
                ++pad;
                v[k] = 0;
                continue;
            }
            if (pad > 0)
                return std::unexpected(fmt::format("invalid padding, offset {}", i + k));
            v[k] = k_decode[c];
            if (v[k] < 0)
                return std::unexpected(fmt::format("invalid symbol {}, offset {}", c, i + k));
        }
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        // With two '=' only the top byte of n is data: "Zh==" gives 25 and 33, so n is 0x661000
        // and the leftover 0x1000 is refused. Otherwise "Zg==" and "Zh==" would both decode to
        // "f".
        if (pad == 2 && (n & 0xFFFF) != 0) {
            return std::unexpected(fmt::format("invalid last symbol {}, offset {}",
                                               static_cast<unsigned char>(text[i + 1]), i + 1));
        }
        if (pad == 1 && (n & 0xFF) != 0) {
            return std::unexpected(fmt::format("invalid last symbol {}, offset {}",
                                               static_cast<unsigned char>(text[i + 2]), i + 2));
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        if (pad < 2)
            out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1)
            out += static_cast<char>(n & 0xFF);
    }
    return out;
}

}  // namespace orvexia
