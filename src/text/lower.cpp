/*
 * Lower-cases text, either by Unicode code point or for the ASCII letters alone, and compares two
 * texts without regard to ASCII case.
 */
#include "text/lower.h"

#include <utf8proc.h>

#include <cstdint>

#include "text/utf8.h"

namespace orvexia {

std::string to_lower_unicode(std::string_view raw) {
    // Once invalid bytes have become U+FFFD, cp is never -1 below, so its cast to unsigned holds.
    const std::string text = decode_utf8_lossy(raw);
    std::string out;
    out.reserve(text.size());
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decode_utf8_char(text, i, cp);
        i += n;
        // utf8proc_tolower returns a single code point, so a result of two has to be written here.
        if (cp == 0x130) {  // Full mapping: LATIN CAPITAL LETTER I WITH DOT ABOVE -> i + U+0307.
            out += "i\xCC\x87";
            continue;
        }
        append_utf8(out, static_cast<std::uint32_t>(utf8proc_tolower(cp)));
    }
    return out;
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // ASCII case never changes a length, so texts of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace orvexia
