#include "text/quote.h"

#include <gtest/gtest.h>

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
        {"\xD0\x91\xD1\x8A\xD0\xBB", "\"\xD0\x91\xD1\x8A\xD0\xBB\""},  // other bytes as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug_quote(c.text), c.quoted);
}

}  // namespace
}  // namespace orvexia
