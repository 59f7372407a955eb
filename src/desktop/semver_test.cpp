/*
 * Checks that version texts are parsed strictly and ranked by Semantic Versioning precedence. The
 * ranking cases go through v, which parses first, so a text refused there fails too; the refusal
 * cases call parse_semver directly.
 */
#include "desktop/semver.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

// A text that does not parse records a failure and yields 0.0.0, so the caller still has a version
// to compare.
SemVer v(const char* text) {
    auto parsed = parse_semver(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SemVer{});
}

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
    // Each ranks below the next.
    const char* ascending[] = {
        "0.9.9",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0",
        "1.0.1-rc.1",
        "1.0.1",
        "1.9.0",
        "1.10.0",
        "1.10.1-0",
        "1.10.1-1a",
        "1.10.1",
        "2.0.0-rc.1.1",
        "2.0.0",
        "18446744073709551615.0.0",
    };
    // Neighbours are compared both ways round, since an order could hold in one direction and not
    // in the other.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(semver_precedence(v(ascending[i]), v(ascending[i + 1])),
                  std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(semver_precedence(v(ascending[i + 1]), v(ascending[i])),
                  std::strong_ordering::greater);
    }
    EXPECT_EQ(semver_precedence(v("1.0.0+build.1"), v("1.0.0+build.2")),
              std::strong_ordering::equal);
    EXPECT_EQ(semver_precedence(v("1.0.0-rc.1+x"), v("1.0.0-rc.1")), std::strong_ordering::equal);
    EXPECT_EQ(v("1.2.3-rc.1+build.5").build, "build.5");
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    // 18446744073709551616 is 2^64, one more than a number field can hold; the ascending list ends
    // with the largest major number that fits.
    for (const char* bad : {"",
                            "1",
                            "1.0",
                            "1.0.0.0",
                            "v1.0.0",
                            " 1.0.0",
                            "1.0.0 ",
                            "01.0.0",
                            "1.00.0",
                            "1.0.0-",
                            "1.0.0-01",
                            "1.0.0-rc..1",
                            "1.0.0+",
                            "1.0.0+a..b",
                            "1.0.0-\xC3\xA9",
                            "1.0.0-rc_1",
                            "-1.0.0",
                            "1.-1.0",
                            "18446744073709551616.0.0",
                            "latest",
                            "1.0.x"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
    // Leading zeros are refused in purely numeric pre-release identifiers, as in 1.0.0-01. 0A
    // contains a letter, and a build identifier may be 001.
    EXPECT_TRUE(parse_semver("1.0.0-0A.is.legal+001"));
}

}  // namespace
}  // namespace orvexia
