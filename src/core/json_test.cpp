#include "core/json.h"

#include <gtest/gtest.h>

#include "testing/peak_memory.h"

namespace orvexia {
namespace {

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

std::string wide_array(std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "[1]" : ",[1]";
    return text + "]";
}

TEST(OutsideJson, NestingUpToTheBoundParsesAndDeeperIsRefused) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"1", true},
        {"[]", true},
        {nested_arrays(k_max_json_depth), true},
        {nested_objects(k_max_json_depth), true},
        {nested_arrays(k_max_json_depth + 1), false},
        {nested_objects(k_max_json_depth + 1), false},
        // Breadth is not depth.
        {wide_array(10'000), true},
        // Brackets inside strings do not nest.
        {"[\"" + std::string(100'000, '[') + "\"]", true},
    };
    for (const auto& c : cases) {
        auto parsed = parse_outside_json(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text.substr(0, 40);
        if (!c.ok) {
            EXPECT_EQ(parsed.error(), "nested too deeply");
        }
    }
}

// Deep enough to overflow the stack of any thread that copied or wrote such a
// value recursively.
TEST(OutsideJson, TextsNestedAHundredThousandDeepAreRefusedWithoutRecursing) {
    for (const std::string& text :
         {nested_arrays(100'000), nested_objects(100'000),
          "{\"kind\":\"invoke\",\"args\":" + nested_arrays(100'000) + "}"}) {
        auto parsed = parse_outside_json(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "nested too deeply");
    }
}

// A text is refused at the first level past the bound, before the rest is read:
// 10 MB of nesting would otherwise be built into some 400 MB of values first.
TEST(OutsideJson, TenMegabytesOfNestingAreRefusedInBoundedMemory) {
    constexpr std::size_t k_levels = 5'000'000;
    for (const std::string& text :
         {nested_arrays(k_levels), nested_objects(k_levels / 3), std::string(2 * k_levels, '[')}) {
        std::expected<Json, std::string> parsed;
        const auto growth = testing::peak_memory_growth([&] { parsed = parse_outside_json(text); });
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "nested too deeply");
        EXPECT_LT(growth, 16 * testing::k_mebibyte) << text.substr(0, 12);
    }
}

TEST(OutsideJson, ValuesAreMeasuredWithoutRecursing) {
    Json deep = Json::array();
    // Built from the inside out by moves only: a copy would recurse.
    for (int i = 0; i < 100'000; ++i) {
        Json::array_t outer;
        outer.push_back(std::move(deep));
        deep = Json(std::move(outer));
    }
    EXPECT_FALSE(json_depth_within(deep));
    EXPECT_TRUE(json_depth_within(Json::object()));
    EXPECT_TRUE(json_depth_within(Json(5)));
    EXPECT_FALSE(json_depth_within(Json::array({Json::array()}), 1));
    EXPECT_TRUE(json_depth_within(Json::array({1, Json::object()}), 2));
}

TEST(OutsideJson, MalformedTextGivesTheParsersMessage) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul"}) {
        auto parsed = parse_outside_json(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_TRUE(parsed.error().starts_with("[json.exception.parse_error")) << parsed.error();
    }
}

// The parser itself ends its input at a NUL byte, so without the check "4\0junk"
// would read as 4 and a second object after a NUL would vanish.
TEST(OutsideJson, ARawNulAnywhereIsRefused) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"4\0junk"s, "NUL byte at offset 1, which JSON does not allow"},
        {"{\"a\":1}\0{\"b\":2}"s, "NUL byte at offset 7, which JSON does not allow"},
        {"[1]\0"s, "NUL byte at offset 3, which JSON does not allow"},
        {"\0"s, "NUL byte at offset 0, which JSON does not allow"},
        {"\"a\0b\""s, "NUL byte at offset 2, which JSON does not allow"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_outside_json(c.text);
        ASSERT_FALSE(parsed) << ::testing::PrintToString(c.text);
        EXPECT_EQ(parsed.error(), c.error);
        EXPECT_FALSE(is_json_text(c.text));
    }
    // Escaped, a NUL is an ordinary character of a string.
    auto escaped = parse_outside_json(R"({"a":"x\u0000y"})");
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ((*escaped)["a"].get<std::string>(), "x\0y"s);
}

// The check that lets a text be written into other JSON as it stands: what it
// accepts the parser accepts too, and what it refuses would break the JSON
// around it or could not be parsed.
TEST(JsonText, AcceptsExactlyOneJsonValue) {
    const struct {
        std::string text;
        bool json;
    } cases[] = {
        {R"({"ok":true,"alerts":[{"id":"a","level":12}],"n":null})", true},
        {" \t\r\n[1, -0.5e+3, 2E-2, 0, \"\"] \n", true},
        {R"("\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")", true},
        {"\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\"", true},
        {"{}", true},
        {"[]", true},
        {"[[],{},[{}]]", true},
        {"0", true},
        {"true", true},
        {"null", true},
        {"", false},
        {"   ", false},
        {"{", false},
        {"[1,]", false},
        {"[,1]", false},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"{a:1}", false},
        {"{1:1}", false},
        {"[1 2]", false},
        {"1 2", false},
        {"{} {}", false},
        {"1,\"status\":200", false},
        {"01", false},
        {"-", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"+1", false},
        {"NaN", false},
        {"nul", false},
        {"truex", false},
        {"'a'", false},
        {"\"a", false},
        {"\"a\\\"", false},
        {"\"\\x\"", false},
        {"\"\\u12G4\"", false},
        {"\"\\u12\"", false},
        {"\"tab\there\"", false},
        {std::string("\"nul\0\"", 6), false},
        {"\"\xC3\"", false},          // cut-off sequence
        {"\"\xC0\xAF\"", false},      // overlong
        {"\"\xED\xA0\x80\"", false},  // encoded surrogate
        {"\xEF\xBB\xBF{}", false},    // byte order mark
        {"\xC2\xA0{}", false},        // no-break space is not JSON's white space
        {"[1]\x0B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_json_text(c.text), c.json);
        if (c.json) {
            EXPECT_TRUE(Json::accept(c.text));
        }
    }
    // A lone surrogate escape is the page's parser's to judge (it takes it).
    EXPECT_TRUE(is_json_text(R"(["\uD800"])"));
}

TEST(JsonText, NestingIsBoundedWithoutRecursing) {
    EXPECT_TRUE(is_json_text(nested_arrays(k_max_json_depth)));
    EXPECT_TRUE(is_json_text(nested_objects(k_max_json_depth)));
    EXPECT_FALSE(is_json_text(nested_arrays(k_max_json_depth + 1)));
    EXPECT_FALSE(is_json_text(nested_objects(k_max_json_depth + 1)));
    EXPECT_FALSE(is_json_text(nested_arrays(100'000)));
    EXPECT_TRUE(is_json_text(wide_array(100'000), 2));
    EXPECT_FALSE(is_json_text("[[1]]", 1));
}

}  // namespace
}  // namespace orvexia
