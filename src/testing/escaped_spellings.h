#pragma once
// How writers put a text into a JSON string or a URL, with the choices real
// writers make, for tests that write a secret as a log line may carry it.
// Header-only, so that the fuzz build (which has no test libraries) takes it too.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace orvexia::testing {

struct JsonStyle {
    bool escape_solidus = true;  // "/" as "\/"
    bool ascii_only = false;     // every character beyond ASCII as "\u" escapes
    bool upper_hex = false;      // "\u00E4" rather than "\u00e4"
};

// `text` in a JSON string: quotes, backslashes and controls always escaped, the
// rest as `style` says, and any other character as a "\u" escape where
// `also_escape` (asked once for each character) says so. Characters beyond the
// first plane as UTF-16 pairs; bytes that are no UTF-8 as they are.
inline std::string json_escaped(std::string_view text, JsonStyle style,
                                const std::function<bool()>& also_escape = {}) {
    const char* digits = style.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto unit = [&](std::string& out, std::uint32_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[u >> shift & 0xF];
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::int32_t cp = 0;
        const std::size_t n = decode_utf8_char(text, i, cp);
        const char c = text[i];
        const bool escape_this = also_escape && also_escape();
        if (c == '"' || c == '\\') {
            out += {'\\', c};
        } else if (c == '/' && (style.escape_solidus || escape_this)) {
            out += "\\/";
        } else if (cp == '\n' && !escape_this) {
            out += "\\n";
        } else if (cp == '\t' && !escape_this) {
            out += "\\t";
        } else if ((cp >= 0 && cp < 0x20) || (cp >= 0 && escape_this) ||
                   (cp >= 0x80 && style.ascii_only)) {
            if (cp >= 0x10000) {
                unit(out, 0xD800 + ((static_cast<std::uint32_t>(cp) - 0x10000) >> 10));
                unit(out, 0xDC00 + ((static_cast<std::uint32_t>(cp) - 0x10000) & 0x3FF));
            } else {
                unit(out, static_cast<std::uint32_t>(cp));
            }
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Percent-encoding of every byte `encode` picks, in either letter case.
inline std::string percent_encoded(std::string_view text, bool upper_hex,
                                   const std::function<bool(unsigned char)>& encode) {
    const char* digits = upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (encode(c)) {
            out += {'%', digits[c >> 4], digits[c & 0xF]};
        } else {
            out += ch;
        }
    }
    return out;
}

inline bool every_byte(unsigned char) {
    return true;
}

// As encodeURIComponent and most query-string writers do.
inline bool outside_unreserved(unsigned char c) {
    const bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return !alnum &&
           std::string_view("-_.!~*'()").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace orvexia::testing
