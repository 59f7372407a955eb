/*
 * Checks Unicode lower-casing on ASCII, Cyrillic and the dotted capital I, and that the ASCII
 * version leaves the bytes of a Cyrillic capital alone.
 */
#include "text/lower.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(ToLowerUnicode, LowersBeyondAscii) {
    EXPECT_EQ(to_lower_unicode("C:\\Program Files\\ORVEXIA"), "c:\\program files\\orvexia");
    EXPECT_EQ(to_lower_unicode("\xD0\x91\xD0\xAA\xD0\x9B"),
              "\xD0\xB1\xD1\x8A\xD0\xBB");                 // БЪЛ -> бъл
    EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");  // İ
    EXPECT_EQ(to_lower_ascii("AbC\xD0\x91"), "abc\xD0\x91");
}

}  // namespace
}  // namespace orvexia
