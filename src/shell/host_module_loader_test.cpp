/*
 * Checks that registrations are accepted without a module and that build() then returns an error,
 * for an absent path and for a text file alike.
 */
#include <gtest/gtest.h>

#include "shell/host_module.h"
#include "testing/temp_dir.h"

namespace orvexia::shell {
namespace {

TEST(ModuleAppBuilder, AMissingOrForeignModuleIsAFailedBuild) {
    orvexia::testing::TempDir tmp;
    orvexia::testing::write_file(tmp / "not-a-module.so", "not an ELF file");
    for (const auto& path : {tmp / "missing.so", tmp / "not-a-module.so"}) {
        auto builder = make_module_app_builder(path, GtkHostOptions{});
        builder->url_opener();
        builder->setup([](AppHandle&) {});
        auto app = builder->build(generated_context(embedded_asset_table()));
        ASSERT_FALSE(app) << path;
        // rfind limited to position 0 returns 0 only if the message starts with the prefix.
        EXPECT_EQ(app.error().rfind("desktop host not loaded: ", 0), 0u) << app.error();
    }
}

}  // namespace
}  // namespace orvexia::shell
