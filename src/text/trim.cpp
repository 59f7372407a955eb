#include "text/trim.h"

#include <cstdint>

#include "text/utf8.h"

namespace orvexia {
namespace {

bool is_white_space(std::int32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

std::string trim_unicode(std::string_view raw) {
    const std::string text = decode_utf8_lossy(raw);
    std::size_t begin = 0, end = 0;
    bool seen = false;
    std::int32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = decode_utf8_char(text, i, cp);
        if (!is_white_space(cp)) {
            if (!seen)
                begin = i;
            seen = true;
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
        const std::size_t n = decode_utf8_char(text, begin, cp);
        if (!is_white_space(cp))
            break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // White space is one to three bytes long, and each form starts with a
        // byte that begins a character, so a match at the end is a whole one.
        std::size_t length = 0;
        for (std::size_t n = 1; n <= 3 && n <= end - begin && length == 0; ++n) {
            if (decode_utf8_char(text.substr(0, end), end - n, cp) == n && is_white_space(cp))
                length = n;
        }
        if (length == 0)
            break;
        end -= length;
    }
    return {begin, end};
}

}  // namespace orvexia
