/*
 * Checks, decodes, cuts and writes UTF-8. decode_utf8_char holds the rules for what is valid; the
 * validity check, the size count and the lossy decoder all step through a text by the length it
 * returns, so they agree on where each invalid part ends.
 */
#include "text/utf8.h"

#include <cstring>

namespace orvexia {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t decode_utf8_char(std::string_view text, std::size_t i, std::int32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    // Stays -1 on each early return for an invalid sequence; only a complete character sets it.
    cp = -1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need = 0;
    std::int32_t value = 0;
    // The range allowed for the next byte. Some lead bytes narrow it for the second byte: E0 and
    // F0 to shut out overlong forms, ED surrogates, F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5 and above can start no character.
        return 1;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= text.size())
            return k;
        const unsigned char b = byte(i + k);
        // The byte that does not fit is left out of the length, so it is read again as a possible
        // start: E2 82 'x' returns 2 and the 'x' survives.
        if (b < lo || b > hi)
            return k;
        // The narrowed range holds for the second byte alone.
        lo = 0x80;
        hi = 0xBF;
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    return k;
}

bool is_valid_utf8(std::string_view bytes) {
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII, eight bytes at a time: most of what is checked (portal
        // replies of several MB) is ASCII.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            // A set top bit in any of the eight bytes means one is not ASCII; the test does not
            // depend on byte order.
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        if (i == bytes.size())
            break;
        // Decodes one character, then the outer loop tries the eight-byte steps again. It also
        // takes the last few bytes, too short for a word.
        i += decode_utf8_char(bytes, i, cp);
        if (cp < 0)
            return false;
    }
    return true;
}

std::size_t decoded_utf8_lossy_size(std::string_view bytes) {
    std::size_t size = 0;
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = decode_utf8_char(bytes, i, cp);
        size += cp < 0 ? k_replacement.size() : n;
        i += n;
    }
    return size;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    // Sized once: a text of invalid bytes triples, and growing by doubling
    // would hold half as much again.
    std::string out;
    out.reserve(decoded_utf8_lossy_size(bytes));
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = decode_utf8_char(bytes, i, cp);
        if (cp < 0) {
            out += k_replacement;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes)
        return text;
    // The text is longer than max_bytes here, so text[cut] exists.
    std::size_t cut = max_bytes;
    // Back off over continuation bytes so the cut falls at the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

Utf8Char encode_utf8(std::uint32_t cp) {
    Utf8Char out;
    const auto put = [&out](std::uint32_t b) { out.bytes[out.size++] = static_cast<char>(b); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        // U+0411 gives 0xC0 | 0x10 = D0, then 0x80 | 0x11 = 91. The shift binds tighter than the
        // "|".
        put(0xC0 | cp >> 6);
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | cp >> 12);
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | cp >> 18);
        put(0x80 | (cp >> 12 & 0x3F));
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
    return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    out += encode_utf8(cp).view();
}

}  // namespace orvexia
