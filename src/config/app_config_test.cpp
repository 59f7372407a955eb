/*
 * Checks the compiled-in context field by field, then the version parser on one full version and
 * on a list of malformed ones that must each throw Panic.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include "core/panic.h"

namespace orvexia {
namespace {

TEST(GeneratedContext, HoldsTheMainWindowAndThePolicy) {
    AppContext ctx = generated_context(embedded_asset_table());
    // Refers into ctx, which therefore has to stay alive and unmoved until the last check.
    const WindowConfig& main = main_window_config(ctx.config);
    EXPECT_EQ(main.title, "Orvexia");
    EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height),
              std::make_tuple(1280, 800, 900, 520));
    EXPECT_FALSE(main.decorations);
    EXPECT_TRUE(main.centered && main.visible);
    // Pins the policy's length, so an edit that changes it has to update this number too.
    EXPECT_EQ(ctx.config.content_security_policy.size(), 203u);
    EXPECT_EQ(ctx.package.version.major, 1u);
    // The host is the build's deployment setting.
    EXPECT_EQ(ctx.config.updater.endpoints,
              std::vector<std::string>{"https://" ORVEXIA_UPDATER_HOST
                                       "/updates/{{target}}/{{arch}}/latest.json"});
    EXPECT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
    EXPECT_TRUE(ctx.assets.contains("/index.html"));
}

TEST(SemanticVersionParse, AcceptsVersionsAndPanicsOnGarbage) {
    SemanticVersion v = parse_semantic_version("1.20.3-rc.1+build.5");
    EXPECT_EQ(std::tie(v.major, v.minor, v.patch), std::make_tuple(1u, 20u, 3u));
    EXPECT_EQ(v.pre_release, "rc.1");
    EXPECT_EQ(v.build, "build.5");
    // "1..0" fails on its empty middle number, "1.0.0-" on its empty pre-release.
    for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1.x.0", "1.0.0-", "", "1..0"}) {
        EXPECT_THROW(parse_semantic_version(bad), Panic) << bad;
    }
}

}  // namespace
}  // namespace orvexia
