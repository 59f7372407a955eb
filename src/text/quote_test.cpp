#include "text/quote.h"

#include <gtest/gtest.h>

#include "testing/shown_escaped.h"

namespace orvexia {
namespace {

TEST(DebugQuote, EscapesQuotesBackslashesAndControlCharacters) {
    const struct {
        std::string text, quoted;
    } cases[] = {
        {"", R"("")"},
        {R"(C:\Program Files\"x")", R"("C:\\Program Files\\\"x\"")"},
        {"\t\r\n", R"("\t\r\n")"},
        {std::string("\0\x01\x1F\x7F", 4), R"("\0\u{1}\u{1f}\u{7f}")"},
        {"\xD0\x91\xD1\x8A\xD0\xBB", "\"\xD0\x91\xD1\x8A\xD0\xBB\""},  // other letters as they are
        // Each byte that is no UTF-8 as itself in hex.
        {"a\x9b"
         "b\xC3",
         R"("a\x9bb\xc3")"},
        {"\xED\xA0\x80\xF0\x9F\x94", R"("\xed\xa0\x80\xf0\x9f\x94")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug_quote(c.text), c.quoted);
}

// What a quoted text holds is what it shows: every control (C1 too) and every
// format character (bidirectional controls, zero-width characters, the byte
// order mark) is written as "\u{hex}"; letters, marks and spaces stay.
TEST(DebugQuote, WritesEveryInvisibleCharacterVisibly) {
    for (const std::uint32_t cp : testing::k_shown_escaped) {
        if (cp == 0 || cp == '\t' || cp == '\n' || cp == '\r')
            continue;  // their own short escapes
        EXPECT_EQ(debug_quote("a" + testing::utf8_of(cp) + "b"),
                  "\"a" + testing::visible_escape_of(cp) + "b\"")
            << std::hex << cp;
    }
    for (const std::uint32_t cp : testing::k_shown_as_they_are) {
        const std::string text = "a" + testing::utf8_of(cp) + "b";
        EXPECT_EQ(debug_quote(text), "\"" + text + "\"") << std::hex << cp;
    }
}

}  // namespace
}  // namespace orvexia
