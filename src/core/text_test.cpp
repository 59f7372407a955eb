#include "core/text.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xD0\x91\xD1\x8A\xD0\xBB", "\xD0\x91\xD1\x8A\xD0\xBB"},  // Бъл stays as it is
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: two subparts
        {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated 3-byte: one
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                  // emoji
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        // Long ASCII runs around the sequences, across eight-byte boundaries.
        {"0123456789abcdef\xFF"
         "xyz",
         "0123456789abcdef\xEF\xBF\xBD"
         "xyz"},
        {"1234567\xD0\x91"
         "abcdefgh",
         "1234567\xD0\x91"
         "abcdefgh"},
        {"abcdefgh\xE2\x82", "abcdefgh\xEF\xBF\xBD"},
        {"abcdefghijklmno\xF0\x9F\x98\x80", "abcdefghijklmno\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
    EXPECT_EQ(trim_unicode("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim_unicode("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80"), "x");  // NBSP, em space, ideographic
    EXPECT_EQ(trim_unicode("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");         // zero-width space is not white space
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

TEST(Encodings, Base64InBothAlphabetsAndHexInBothCases) {
    // RFC 4648's vectors, and bytes whose Base64 uses the two differing symbols.
    const struct {
        std::string bytes;
        const char *standard, *url_safe_unpadded, *hex_lower;
    } cases[] = {
        {"", "", "", ""},
        {"f", "Zg==", "Zg", "66"},
        {"fo", "Zm8=", "Zm8", "666f"},
        {"foo", "Zm9v", "Zm9v", "666f6f"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy", "666f6f626172"},
        {"\xFB\xFF\xBF", "+/+/", "-_-_", "fbffbf"},
        {std::string("\x00\xFE", 2), "AP4=", "AP4", "00fe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_base64(c.bytes, Base64Alphabet::standard, true), c.standard);
        EXPECT_EQ(encode_base64(c.bytes, Base64Alphabet::url_safe, false), c.url_safe_unpadded);
        EXPECT_EQ(encode_hex(c.bytes, false), c.hex_lower);
    }
    EXPECT_EQ(encode_base64("\xFB\xFF", Base64Alphabet::url_safe, true), "-_8=");
    EXPECT_EQ(encode_hex("\xAB\x0C", true), "AB0C");
}

TEST(ToLowerUnicode, LowersBeyondAscii) {
    EXPECT_EQ(to_lower_unicode("C:\\Program Files\\ORVEXIA"), "c:\\program files\\orvexia");
    EXPECT_EQ(to_lower_unicode("\xD0\x91\xD0\xAA\xD0\x9B"), "\xD0\xB1\xD1\x8A\xD0\xBB");  // БЪЛ -> бъл
    EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");  // İ
    EXPECT_EQ(to_lower_ascii("AbC\xD0\x91"), "abc\xD0\x91");
}

TEST(Utf8Prefix, NeverCutsInsideACharacter) {
    const std::string text = "ab\xD0\x91\xD0\x91";  // a b Б Б
    EXPECT_EQ(utf8_prefix(text, 3), "ab");
    EXPECT_EQ(utf8_prefix(text, 4), "ab\xD0\x91");
    EXPECT_EQ(utf8_prefix(text, 100), text);
}

}  // namespace
}  // namespace orvexia
