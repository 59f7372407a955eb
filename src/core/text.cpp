/*
 * Checks, repairs, trims, lower-cases and shortens text held as UTF-8 bytes, and writes bytes as
 * Base64, hex or a quoted literal. The Unicode functions step through their input with
 * decode_one(), which marks a bad sequence with code point -1. trim_unicode() and
 * to_lower_unicode() repair their input first, so their loops meet valid text only;
 * unicode_trim_bounds() walks the raw bytes, so its offsets fit the caller's text. The ASCII,
 * Base64, hex and quoting functions work byte by byte and do not check validity.
 */
#include "core/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace orvexia {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Decodes one code point at text[i]. Returns the number of bytes consumed and
// sets `cp`; on an invalid sequence returns the length of the maximal invalid
// subpart (at least 1) and sets `cp` to -1.
std::size_t decode_one(std::string_view text, std::size_t i, std::int32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The first byte is read unchecked, so `i` must be less than text.size().
    const unsigned char b0 = byte(i);
    cp = -1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need = 0;
    std::int32_t value = 0;
    // The range allowed for the second byte. After E0 and F0 it starts higher, to refuse overlong
    // forms; after ED it ends lower, to refuse surrogates, and after F4 to refuse values above
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // A continuation byte on its own, or C0, C1 and F5 to FF, which begin no valid sequence.
        return 1;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= text.size()) return k;
        const unsigned char b = byte(i + k);
        // The offending byte is not consumed: for E2 82 41 this returns 2, and the next call reads
        // 41 as "A".
        if (b < lo || b > hi) return k;
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 130, then 8364, which is
        // U+20AC. The loop leaves k at 3, the length consumed.
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    return k;
}

void append_utf8(std::string& out, std::int32_t cp) {
    std::array<utf8proc_uint8_t, 4> buf{};
    const auto n = utf8proc_encode_char(cp, buf.data());
    out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
}

// The code points with Unicode's White_Space property, so the zero width space U+200B is not among
// them. The -1 of an invalid sequence falls to the default and gives false.
bool is_white_space(std::int32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII, eight bytes at a time: most of what is checked (portal
        // replies of several MB) is ASCII.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            // memcpy because the position need not be aligned for a 64-bit read. The mask tests
            // the top bit of each byte, so byte order does not matter.
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        if (i == bytes.size())
            break;
        i += decode_one(bytes, i, cp);
        if (cp < 0) return false;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // Only a first guess: one invalid byte becomes three, so the result can outgrow it.
    out.reserve(bytes.size() + 8);
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = decode_one(bytes, i, cp);
        if (cp < 0) {
            out += k_replacement;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string trim_unicode(std::string_view raw) {
    const std::string text = decode_utf8_lossy(raw);
    std::size_t begin = 0, end = 0;
    bool seen = false;
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decode_one(text, i, cp);
        if (!is_white_space(cp)) {
            if (!seen) begin = i;
            seen = true;
            // Moves past each character that is not white space, so inner spaces stay: " a b "
            // gives begin 1 and end 4, hence "a b".
            end = i + n;
        }
        i += n;
    }
    return seen ? text.substr(begin, end - begin) : std::string();
}

std::pair<std::size_t, std::size_t> unicode_trim_bounds(std::string_view text) {
    // Invalid bytes are never white space (they would read as U+FFFD), so the
    // raw bytes trim where their lossy decoding does.
    std::size_t begin = 0;
    std::int32_t cp = 0;
    while (begin < text.size()) {
        const std::size_t n = decode_one(text, begin, cp);
        if (!is_white_space(cp))
            break;
        begin += n;
    }
    // If everything was white space, begin is already text.size(), the loop below does not run and
    // the range is empty.
    std::size_t end = text.size();
    while (end > begin) {
        // White space is one to three bytes long, and each form starts with a
        // byte that begins a character, so a match at the end is a whole one.
        std::size_t length = 0;
        for (std::size_t n = 1; n <= 3 && n <= end - begin && length == 0; ++n) {
            // The decoded length must be exactly n, so a tail of a longer character does not
            // match. For U+3000 (E3 80 80), n = 1 and n = 2 start on a continuation byte and fail,
            // and n = 3 matches. Cutting the text at `end` keeps bytes already trimmed out of the
            // decoding.
            if (decode_one(text.substr(0, end), end - n, cp) == n && is_white_space(cp))
                length = n;
        }
        if (length == 0)
            break;
        end -= length;
    }
    return {begin, end};
}

std::string to_lower_unicode(std::string_view raw) {
    const std::string text = decode_utf8_lossy(raw);
    std::string out;
    out.reserve(text.size());
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decode_one(text, i, cp);
        // Advanced before the special case, whose `continue` would otherwise loop on the same
        // character forever.
        i += n;
        if (cp == 0x130) {  // Full mapping: LATIN CAPITAL LETTER I WITH DOT ABOVE -> i + U+0307.
            out += "i\xCC\x87";
            continue;
        }
        // Maps one code point to one without looking at its neighbours, so a capital sigma gives
        // the same letter at the end of a word as elsewhere.
        append_utf8(out, utf8proc_tolower(cp));
    }
    return out;
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of 0x80 and above are left alone, so UTF-8 text keeps its length and stays as
        // valid as it was.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[cut] is within bounds, because the text is longer than max_bytes here. For "a" followed
    // by C3 A4 and a limit of 2, text[2] is the continuation byte A4, so the cut moves to 1 and
    // leaves "a".
    std::size_t cut = max_bytes;
    // Back off over continuation bytes so the cut falls at the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string encode_base64(std::string_view bytes, Base64Alphabet alphabet, bool padded) {
    const char* digits = alphabet == Base64Alphabet::standard
                             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // Missing bytes count as zero, so a short last group still has its bits at the top of the
        // 24.
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes need n + 1 digits. The single byte "M" (0x4D) gives the values 19 and 16, so
        // "TQ", and padding makes it "TQ==".
        for (std::size_t k = 0; k <= n; ++k)
            out += digits[(group >> (18 - 6 * k)) & 63];
        if (padded)
            out.append(3 - n, '=');
    }
    return out;
}

std::string encode_hex(std::string_view bytes, bool upper_case) {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        // A plain char may be negative, and shifting it would give an index before the table.
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

// 0 is a valid digit's value, so callers must test for a negative result, not for zero.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string debug_quote(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0x0F];
                    out += '}';
                } else {
                    // Bytes of 0x80 and above also come here, so UTF-8 characters are copied
                    // unescaped.
                    out += ch;
                }
        }
    }
    return out + '"';
}

}  // namespace orvexia
