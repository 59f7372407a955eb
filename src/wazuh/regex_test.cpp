/*
 * Checks the regex wrapper through its public methods: literal replacements, Unicode matching,
 * empty matches and compile errors.
 */
#include "wazuh/regex.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(Regex, ReplacementTextIsNeverATemplate) {
    auto re = Regex::compile("(<a>)[^<]*(</a>)");
    ASSERT_TRUE(re);
    // Groups 1 and 2 put the tags back while the text between them is dropped; the template-like
    // characters in the middle must come out unchanged.
    auto out = re->replace_all("<a>x</a> <a>y</a>", [](const RegexMatch& m, std::string_view s) {
        return std::string(m.group(s, 1)) + "$1 $0 ${2} \\1 $$" + std::string(m.group(s, 2));
    });
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "<a>$1 $0 ${2} \\1 $$</a> <a>$1 $0 ${2} \\1 $$</a>");
}

TEST(Regex, UnicodeClassesAndInlineFlags) {
    // U+00A0 and U+2003 are white space, U+0663 a decimal digit, in the Unicode sense.
    auto ws = Regex::compile("(?s)<a>\\s*<b>");
    ASSERT_TRUE(ws);
    // value() throws if the engine reports an error, so an error cannot pass for "no match".
    EXPECT_TRUE(ws->find("<a>\xC2\xA0\xE2\x80\x83\n<b>").value().has_value());
    auto digit = Regex::compile("(?i)<PORT>\\d+</port>");
    ASSERT_TRUE(digit);
    EXPECT_TRUE(digit->find("<port>\xD9\xA3</PORT>").value().has_value());
    auto lazy = Regex::compile("(?s)<p>.*?</p>");
    ASSERT_TRUE(lazy);
    auto m = lazy->find("<p>1</p>\n<p>2</p>").value();
    ASSERT_TRUE(m);
    // "<p>1</p>" is 8 bytes long; a greedy `.*` would run on to the second closing tag and end at
    // 17.
    EXPECT_EQ(m->end(), 8u);
}

TEST(Regex, EmptyMatchesStepOverWholeCharacters) {
    auto re = Regex::compile("x*");
    ASSERT_TRUE(re);
    // "é" takes two bytes, so a step of a single byte would split it.
    auto out = re->replace_all("aéx", [](const RegexMatch&, std::string_view) { return "-"; });
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "-a-é--");  // as Perl: one more empty match at the end
}

TEST(Regex, CompileErrorIsTheEnginesMessage) {
    auto re = Regex::compile("(unclosed");
    ASSERT_FALSE(re);
    EXPECT_NE(re.error().find("missing closing parenthesis"), std::string::npos) << re.error();
}

}  // namespace
}  // namespace orvexia
