#pragma once
// The characters that quoted texts and the logs write as a visible "\u{hex}",
// because shown as they are they move the cursor, drive a terminal, reorder or
// hide the text after them; and characters beyond ASCII beside them that are
// written as they are.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/utf8_of.h"

namespace orvexia::testing {

inline const std::vector<std::uint32_t> k_shown_escaped = [] {
    std::vector<std::uint32_t> cps;
    for (std::uint32_t cp = 0; cp < 0x20; ++cp)
        cps.push_back(cp);  // C0
    for (std::uint32_t cp = 0x7F; cp <= 0x9F; ++cp)
        cps.push_back(cp);  // DEL and C1, U+0085 and U+009B among them
    const std::uint32_t others[] = {
        0x2028, 0x2029,                                   // line and paragraph separators
        0x061C, 0x200E, 0x200F,                           // bidirectional marks
        0x202A, 0x202B, 0x202C, 0x202D, 0x202E,           // embeddings and overrides
        0x2066, 0x2067, 0x2068, 0x2069,                   // isolates
        0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF,           // zero-width characters, the BOM
        0x00AD, 0x0600, 0x070F, 0x180E, 0x2061,  0x2064,  // the rest of the format characters
        0x206A, 0x206F, 0xFFF9, 0xFFFB, 0x110BD, 0x1D173, 0xE0001, 0xE0041, 0xE007F,
    };
    cps.insert(cps.end(), std::begin(others), std::end(others));
    return cps;
}();

inline const std::vector<std::uint32_t> k_shown_as_they_are = {
    0x7E,   0xA0,   0xA1,   0xE4,   0x0301, 0x0416, 0x061B,  0x200A,
    0x2027, 0x202F, 0x2030, 0x2070, 0x3000, 0xFFFD, 0x1F511,
};

// "\u{1b}", "\u{202e}": lower-case hex, no leading zeros.
inline std::string visible_escape_of(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace orvexia::testing
