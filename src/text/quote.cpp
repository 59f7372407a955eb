#include "text/quote.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace orvexia {

bool is_shown_escaped(std::int32_t cp) {
    // -1 marks an invalid sequence, which has no code point to show; debug_quote writes its bytes
    // as \x instead.
    if (cp < 0)
        return false;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
        return true;
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_CF;
}

void append_visible_escape(std::string& out, std::uint32_t cp) {
    static constexpr char hex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: 0x1f is stored as 'f', '1' and
    // written as "1f". The do-while gives zero its one digit, and eight places hold any 32-bit
    // value.
    do {
        digits[n++] = hex[cp & 0x0F];
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    while (n > 0)
        out += digits[--n];
    out += '}';
}

void append_visible_bytes(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        std::int32_t cp = 0;
        const std::size_t n = decode_utf8_char(text, i, cp);
        switch (cp) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (cp < 0) {
                    append_visible_bytes(out, text.substr(i, n));
                } else if (is_shown_escaped(cp)) {
                    append_visible_escape(out, static_cast<std::uint32_t>(cp));
                } else {
                    out.append(text.substr(i, n));
                }
        }
        i += n;
    }
    return out + '"';
}

}  // namespace orvexia
