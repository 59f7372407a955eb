#include "text/trim.h"

#include <gtest/gtest.h>

#include "text/quote.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
    EXPECT_EQ(trim_unicode("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim_unicode("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80"),
              "x");  // NBSP, em space, ideographic
    EXPECT_EQ(trim_unicode("\xE2\x80\x8Bx"),
              "\xE2\x80\x8Bx");  // zero-width space is not white space
    EXPECT_EQ(trim_unicode(" \n\t "), "");
    EXPECT_EQ(trim_unicode(""), "");
}

// The bounds keep exactly what trim_unicode keeps, invalid bytes at the ends
// included (they are not white space).
TEST(TrimUnicode, BoundsInTheRawTextMatchTheTrimmedText) {
    for (const std::string text :
         {"  a b \t\r\n", "\xC2\xA0\xE2\x80\x83x\xE3\x80\x80", "\xE2\x80\x8Bx", " \n\t ", "",
          "x\xC2\x85", "\x85 x \x85", " \xE3\x80 ", "\xE2\x80\x85\xE2\x80\x85", "\xC2 \xC2\x85",
          "\xF0\x9F\x98\x80\xE2\x80\xA8"}) {
        const auto [begin, end] = unicode_trim_bounds(text);
        ASSERT_LE(begin, end);
        EXPECT_EQ(decode_utf8_lossy(text.substr(begin, end - begin)), trim_unicode(text))
            << debug_quote(text);
    }
}

}  // namespace
}  // namespace orvexia
