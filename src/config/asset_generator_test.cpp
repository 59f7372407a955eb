/*
 * Tests the asset generator from its helpers up to the finished source. Digests and inline-script
 * extraction are checked on literal text; the last test then writes a small page into a temporary
 * directory, reads it back and searches the generated source for the expected hashes.
 */
#include "config/asset_generator.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace orvexia {
namespace {

TEST(CspSha256Source, IsTheStandardBase64OfTheDigest) {
    // SHA-256("") and SHA-256("abc"), as browsers print them in policy errors.
    EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(csp_sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(InlineScripts, TakesOnlyScriptsWithoutSrc) {
    // Mixed case and a line break after the tag name must still match. "<scripts" is found by the
    // same search but dropped, because an 's' follows "<script".
    const std::string html =
        "<head><SCRIPT>one()</SCRIPT><script type=\"module\" src=\"/a.js\"></script>"
        "<scripts>not a tag</scripts><script\n type=\"x\">two()</script></head>";
    EXPECT_EQ(inline_scripts(html), (std::vector<std::string>{"one()", "two()"}));
    // Without a closing tag the search stops, and nothing is returned.
    EXPECT_TRUE(inline_scripts("<script>unterminated").empty());
}

TEST(GenerateAssetSource, ListsSortedFilesAndHashesOnlyScripts) {
    testing::TempDir dist;
    std::filesystem::create_directories(dist / "assets");
    testing::write_file(dist / "index.html", "<script>inline()</script>");
    testing::write_file(dist / "assets/b.js", "b");
    testing::write_file(dist / "assets/a.js", "a");
    testing::write_file(dist / "assets/s.css", "s");

    auto files = read_build_output(dist.path());
    ASSERT_TRUE(files) << files.error();
    std::vector<std::string> keys;
    for (auto& f : *files)
        keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"/assets/a.js", "/assets/b.js", "/assets/s.css",
                                              "/index.html"}));

    auto source = generate_asset_source(*files);
    ASSERT_TRUE(source);
    const auto a = source->find(csp_sha256_source("a"));
    const auto b = source->find(csp_sha256_source("b"));
    EXPECT_NE(a, std::string::npos);
    // Script hashes follow key order, so a.js comes before b.js.
    EXPECT_LT(a, b);
    EXPECT_EQ(source->find(csp_sha256_source("s")), std::string::npos);
    EXPECT_NE(source->find(csp_sha256_source("inline()")), std::string::npos);
    // The count covers the two .js files only; the inline script's hash is listed under its page
    // instead.
    EXPECT_NE(source->find("std::span(k_script_hashes, 2)"), std::string::npos);

    // A missing directory is an error, not an empty file list.
    EXPECT_FALSE(read_build_output(dist / "missing"));
}

}  // namespace
}  // namespace orvexia
