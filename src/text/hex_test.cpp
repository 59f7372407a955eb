/*
 * Checks the hex functions in both directions: known bytes against their text in each letter case,
 * then texts that decoding has to refuse.
 */
#include "text/hex.h"

#include <gtest/gtest.h>

#include <array>

namespace orvexia {
namespace {

TEST(Hex, EncodesInBothCasesAndDecodesEither) {
    const struct {
        std::string bytes;
        const char *lower, *upper;
    } cases[] = {
        {"", "", ""},
        {"foobar", "666f6f626172", "666F6F626172"},
        {std::string("\x00\xFE\xAB\x0C", 4), "00feab0c", "00FEAB0C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_hex(c.bytes, false), c.lower);
        EXPECT_EQ(encode_hex(c.bytes, true), c.upper);
        EXPECT_EQ(decode_hex(c.lower), c.bytes) << c.lower;
        EXPECT_EQ(decode_hex(c.upper), c.bytes) << c.upper;
    }
    // An array of std::uint8_t converts to a span but not to a string_view, so this reaches the
    // other overload.
    const std::array<std::uint8_t, 3> digest{0x00, 0x9f, 0xff};
    EXPECT_EQ(encode_hex(digest, false), "009fff");
}

TEST(Hex, DecodingRefusesOddLengthsAndOtherCharacters) {
    // "0x00" has an even length, so it is the 'x' that gets it refused.
    for (const char* text : {"a", "abc", "0g", "zz", " 00", "0x00"})
        EXPECT_EQ(decode_hex(text), std::nullopt) << text;
    EXPECT_EQ(hex_digit_value('f'), 15);
    EXPECT_EQ(hex_digit_value('F'), 15);
    EXPECT_EQ(hex_digit_value('g'), -1);
}

}  // namespace
}  // namespace orvexia
