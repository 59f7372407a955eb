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

// The depth that used to overflow the stack of every thread that copied or wrote
// the value.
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
// 10 MB of nesting used to be built into some 400 MB of values first.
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

}  // namespace
}  // namespace orvexia
