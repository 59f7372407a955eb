#include "text/utf8.h"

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
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
        EXPECT_EQ(decoded_utf8_lossy_size(c.in), c.out.size()) << c.in;
    }
}

TEST(Utf8Prefix, NeverCutsInsideACharacter) {
    const std::string text = "ab\xD0\x91\xD0\x91";  // a b Б Б
    EXPECT_EQ(utf8_prefix(text, 3), "ab");
    EXPECT_EQ(utf8_prefix(text, 4), "ab\xD0\x91");
    EXPECT_EQ(utf8_prefix(text, 100), text);
}

// Each code point at the edges of the one- to four-byte forms is written in its
// shortest form and reads back as itself.
TEST(EncodeUtf8, WritesEachCodePointInItsShortestForm) {
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : cases) {
        EXPECT_EQ(encode_utf8(cp).view(), bytes) << std::hex << cp;
        std::string appended = "a";
        append_utf8(appended, cp);
        EXPECT_EQ(appended, "a" + std::string(bytes));
        std::int32_t read = -1;
        EXPECT_EQ(decode_utf8_char(bytes, 0, read), bytes.size());
        EXPECT_EQ(read, static_cast<std::int32_t>(cp));
    }
}

}  // namespace
}  // namespace orvexia
