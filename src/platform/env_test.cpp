/*
 * Pins down which values turn an environment switch on, using a MapEnv so the real environment
 * plays no part.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(EnvSwitch, OnlyOneOrTrueInAnyAsciiCase) {
    // The near misses show that spaces count and the match is whole: "true " and "truee" are off.
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"true", true},   {"TRUE", true},   {"True", true},  {"tRuE", true},
        {" 1", false}, {"1 ", false},    {"yes", false},   {"on", false},   {"2", false},
        {"", false},   {"true ", false}, {"truee", false}, {"\xFF", false},
    };
    for (const auto& [value, on] : cases) {
        MapEnv env(std::map<std::string, std::string>{{"ORVEXIA_X", value}});
        EXPECT_EQ(env_switch_on(env, "ORVEXIA_X"), on) << '"' << value << '"';
    }
    // An unset variable takes the missing-value path, unlike the empty string above.
    EXPECT_FALSE(env_switch_on(MapEnv{}, "ORVEXIA_X"));
}

}  // namespace
}  // namespace orvexia
