#include "text/base64.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(EncodeBase64, BothAlphabetsWithAndWithoutPadding) {
    // RFC 4648's vectors, and bytes whose Base64 uses the two differing symbols.
    const struct {
        std::string bytes;
        const char *standard, *url_safe_unpadded;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/", "-_-_"},
        {std::string("\x00\xFE", 2), "AP4=", "AP4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_base64(c.bytes, Base64Alphabet::standard, true), c.standard);
        EXPECT_EQ(base64_encode(c.bytes), c.standard);
        EXPECT_EQ(encode_base64(c.bytes, Base64Alphabet::url_safe, false), c.url_safe_unpadded);
        EXPECT_EQ(base64_decode_strict(c.standard), c.bytes) << c.standard;
    }
    EXPECT_EQ(encode_base64("\xFB\xFF", Base64Alphabet::url_safe, true), "-_8=");
}

// Each fault is named at its first occurrence, with the byte and its offset.
TEST(Base64DecodeStrict, RefusesAllButCanonicalStandardBase64) {
    const struct {
        const char *text, *error;
    } cases[] = {
        {"Zg=", "invalid length 3 (not a multiple of 4)"},
        {"Zm 9v", "invalid symbol 32, offset 2"},  // white space, before the length
        {"Zm-v", "invalid symbol 45, offset 2"},   // the URL-safe alphabet
        {"Z===", "invalid padding, offset 1"},
        {"Zg==Zm9v", "invalid padding, offset 2"},  // padding before the last group
        {"Zm=v", "invalid padding, offset 3"},
        {"Zh==", "invalid last symbol 104, offset 1"},  // non-zero trailing bits
        {"Zm9=", "invalid last symbol 57, offset 2"},
    };
    for (const auto& c : cases) {
        const auto decoded = base64_decode_strict(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.text;
        EXPECT_EQ(decoded.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace orvexia
