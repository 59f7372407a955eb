/*
 * Checks path mapping, media types, serving with fallbacks, and the policy text, down to the order
 * of its sources. Most cases run on FixtureTable, which compresses a small map of files in memory
 * and hands out an AssetTable that borrows from it. Expected script hashes are computed from the
 * file contents with csp_sha256_source. The last test applies the same idea to the table compiled
 * into the build, comparing its listed hashes with the bytes that are served.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "config/app_config.h"
#include "config/asset_generator.h"

namespace orvexia {
namespace {

// A small table built the way the generator builds the real one.
class FixtureTable {
  public:
    // The map's iteration order supplies the sorted keys that AssetTable needs. All strings are
    // stored before the first view is taken: a vector that grew later could move its strings and
    // leave earlier views dangling.
    explicit FixtureTable(std::map<std::string, std::string> files) {
        for (auto& [key, bytes] : files) {
            stored_.push_back(*brotli_compress(bytes));
            keys_.push_back(key);
            if (key.ends_with(".js"))
                hash_texts_.push_back(csp_sha256_source(bytes));
        }
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            entries_.push_back(
                {keys_[i],
                 {reinterpret_cast<const unsigned char*>(stored_[i].data()), stored_[i].size()}});
        }
        for (auto& h : hash_texts_)
            hashes_.push_back({CspHashKind::script, h});
        // The start page gets no inline-script hashes of its own, so hashes_for returns just those
        // of the .js files.
        pages_.push_back({"/index.html", {}});
    }
    // The table borrows these vectors, so the fixture has to outlive it and the entries found
    // through it.
    AssetTable table() const { return AssetTable(entries_, hashes_, pages_); }

  private:
    // These own the bytes; the vectors below hold views into them. Copying a fixture would leave
    // the copy's views pointing at the original.
    std::vector<std::string> keys_, stored_, hash_texts_;
    std::vector<AssetEntry> entries_;
    std::vector<CspHash> hashes_;
    std::vector<PageHashes> pages_;
};

// The start page has a style placeholder but no script placeholder, so its script-src gains hashes
// and no nonce. "/docs" exists only as a directory with an index page, and one key holds a real
// space.
const std::map<std::string, std::string> k_fixture = {
    {"/index.html",
     "<html><style nonce=\"__VEYRA_STYLE_NONCE__\">a{}</style>"
     "<script type=\"module\" src=\"/assets/app.js\"></script></html>"},
    {"/assets/app.js", "console.log('app');"},
    {"/assets/chunk.js", "export const x = 1;"},
    {"/assets/site.css", "body{}"},
    {"/logo.svg", "<svg/>"},
    {"/docs/index.html", "<p>docs</p>"},
    {"/a b.txt", "spaced"},
};

ServeOptions options_with(std::string_view policy) {
    std::uint64_t next = 1000;
    // The counter lives inside the lambda and serve_asset works on a copy of it, so nonces start
    // at 1000 for each response.
    return ServeOptions{policy, [next]() mutable { return next++; }, {}};
}

// The cases fix the order of the steps. "//double" keeps both slashes because one is removed and
// one put back, and malformed escapes pass through unchanged.
TEST(AssetKey, RequestPathsMapToKeys) {
    struct Case {
        std::string path, key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html/", "/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/a%20b.txt", "/a b.txt"},
        {"/bad%zzescape", "/bad%zzescape"},
        {"/trail%2", "/trail%2"},
        {"//double", "//double"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asset_key_for_path(c.path), c.key) << c.path;
}

// The last three cases tell the defaults apart: an unlisted extension gives HTML, no extension
// gives binary data, and with several dots the final part decides.
TEST(MimeType, ByExtension) {
    struct Case {
        std::string path, type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/a.js", "text/javascript"},
        {"/a.mjs", "text/javascript"},
        {"/a.css", "text/css"},
        {"/a.styl", "text/css"},
        {"/a.svg", "image/svg+xml"},
        {"/a.json", "application/json"},
        {"/a.ico", "image/vnd.microsoft.icon"},
        {"/a.png", "image/png"},
        {"/a.woff2", "font/woff2"},
        {"/a.unknownext", "text/html"},
        {"/LICENSE", "application/octet-stream"},
        {"/x.tar.gz.bin", "application/octet-stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

TEST(ServeAsset, FindsFilesAndFallsBackToTheStartPage) {
    FixtureTable fixture(k_fixture);
    AssetTable table = fixture.table();
    struct Case {
        std::string path, key, mime;
    } cases[] = {
        {"/", "/index.html", "text/html"},
        {"/assets/app.js", "/assets/app.js", "text/javascript"},
        {"/assets/site.css", "/assets/site.css", "text/css"},
        {"/logo.svg", "/logo.svg", "image/svg+xml"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/a%20b.txt", "/a b.txt", "text/plain"},
        {"/settings", "/index.html", "text/html"},
        {"/%00", "/index.html", "text/html"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        ServeOptions options = options_with(k_content_security_policy);
        // The callback refers to this round's notes, so both are made anew for each case and no
        // note carries over to the next path.
        options.debug_log = [&](std::string_view n) { notes.emplace_back(n); };
        auto served = serve_asset(table, c.path, options);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->mime, c.mime) << c.path;
        // The policy depends on the file served, not on the path asked for: "/docs" has no
        // extension and still gets one.
        EXPECT_EQ(served->content_security_policy.has_value(), c.key.ends_with(".html")) << c.path;
        if (c.path == "/settings") {
            // Four candidates give three notes, since a note names the next candidate and the last
            // has none.
            ASSERT_EQ(notes.size(), 3u);
            EXPECT_EQ(notes[0], "asset /settings not found; trying /settings.html");
        }
    }
}

// A request for "/" ends at the start page, so nothing is left to serve when that page is missing
// or cannot be decompressed.
TEST(ServeAsset, FailsWithoutAStartPageAndTreatsBrokenStreamsAsAbsent) {
    FixtureTable fixture(std::map<std::string, std::string>{{"/assets/app.js", "x"}});
    EXPECT_FALSE(serve_asset(fixture.table(), "/", options_with("")));

    static const unsigned char garbage[] = {0xde, 0xad, 0xbe, 0xef};
    const AssetEntry entries[] = {{"/index.html", garbage}};
    AssetTable broken(entries, {}, {});
    EXPECT_FALSE(broken.lookup("/index.html"));
    EXPECT_FALSE(serve_asset(broken, "/", options_with("")));
}

TEST(ServeAsset, TruncatedStreamDoesNotDecompress) {
    // The content is many times larger than the decoder's 4096-byte chunk, so the output loop has
    // to run repeatedly.
    const std::string big(100'000, 'a');
    std::string stored = *brotli_compress(big + std::string(5000, 'b'));
    std::span<const unsigned char> whole(reinterpret_cast<const unsigned char*>(stored.data()),
                                         stored.size());
    ASSERT_EQ(brotli_decompress(whole)->size(), 105'000u);
    // Without its last three bytes the stream ends early. Whatever was decoded up to there must be
    // dropped and not returned as a shorter file.
    EXPECT_FALSE(brotli_decompress(whole.first(stored.size() - 3)));
}

TEST(PagePolicy, AddsHashesAndFreshStyleNoncesToTheStartPage) {
    FixtureTable fixture(k_fixture);
    AssetTable table = fixture.table();
    // An empty random_u64 selects the system source. Two 64-bit draws agree with a chance of 1 in
    // 2^64, so the nonces can be expected to differ.
    auto first = serve_asset(table, "/", ServeOptions{k_content_security_policy, {}, {}});
    auto second = serve_asset(table, "/", ServeOptions{k_content_security_policy, {}, {}});
    ASSERT_TRUE(first && second);

    // The fixture has no style hashes, so the nonce directly follows the sources that the
    // configured policy already lists.
    const std::regex style_nonce("style-src 'self' 'unsafe-inline' 'nonce-([0-9]+)'");
    std::smatch a, b;
    // The matches hold iterators into the policy strings, so both responses must stay alive and
    // unchanged while a and b are read.
    ASSERT_TRUE(std::regex_search(*first->content_security_policy, a, style_nonce));
    ASSERT_TRUE(std::regex_search(*second->content_security_policy, b, style_nonce));
    EXPECT_NE(a[1].str(), b[1].str());
    // The number in the policy must be the one written into the body, otherwise the browser would
    // refuse the style.
    EXPECT_NE(first->body.find("nonce=\"" + a[1].str() + "\""), std::string::npos);
    EXPECT_EQ(first->body.find("__VEYRA"), std::string::npos);

    // Hashes follow key order, app.js before chunk.js, and chunk.js is included although the page
    // does not name it.
    const std::string script_src = "script-src 'self' 'unsafe-inline' " +
                                   csp_sha256_source("console.log('app');") + " " +
                                   csp_sha256_source("export const x = 1;");
    EXPECT_NE(first->content_security_policy->find(script_src), std::string::npos)
        << *first->content_security_policy;
    EXPECT_NE(first->content_security_policy->find("frame-src 'none'"), std::string::npos);
}

TEST(PagePolicy, DirectivesGainSelfOnlyWhenSomethingIsAdded) {
    // The counter is shared by reference across the cases: the second draws 7, the fourth 8 and 9,
    // the others none. Inserting a case with a placeholder shifts the numbers expected after it.
    std::uint64_t n = 7;
    auto random = [&] { return n++; };
    struct Case {
        std::string policy, html;
        std::vector<CspHash> hashes;
        std::string expected;
    } cases[] = {
        {"default-src 'self'", "", {}, "default-src 'self'"},
        {"default-src 'self'",
         "<script nonce=\"__VEYRA_SCRIPT_NONCE__\"></script>",
         {},
         "default-src 'self'; script-src 'self' 'nonce-7'"},
        {"script-src https:; style-src 'self'",
         "",
         {{CspHashKind::style, "'sha256-s'"}},
         "script-src https:; style-src 'self' 'sha256-s'"},
        {"script-src 'self'",
         "__VEYRA_SCRIPT_NONCE__ __VEYRA_SCRIPT_NONCE__",
         {{CspHashKind::script, "'sha256-h'"}},
         "script-src 'self' 'nonce-8' 'nonce-9' 'sha256-h'"},
    };
    // The loop variable is not const because policy_for_page rewrites the case's html.
    for (Case& c : cases) {
        EXPECT_EQ(policy_for_page(c.policy, c.hashes, c.html, random), c.expected) << c.policy;
    }
}

// The table compiled into this build: whatever the page's build produced.
TEST(EmbeddedTable, EveryScriptHashMatchesTheBytesServed) {
    AssetTable table = embedded_asset_table();
    ASSERT_TRUE(table.contains("/index.html"));
    std::vector<std::string> served_script_hashes;
    for (const AssetEntry& entry : table.list()) {
        // The stored key serves as the request path here, so the check below also shows that it
        // survives decoding and slash removal unchanged.
        auto served =
            serve_asset(table, entry.key, ServeOptions{k_content_security_policy, {}, {}});
        ASSERT_TRUE(served) << entry.key;
        EXPECT_EQ(served->key, entry.key);
        if (entry.key.ends_with(".js"))
            served_script_hashes.push_back(csp_sha256_source(served->body));
    }
    // Guards against an empty pass: with no scripts, the comparisons below would prove nothing.
    ASSERT_FALSE(served_script_hashes.empty());
    // The start page's own inline scripts follow the files' hashes.
    auto start = serve_asset(table, "/index.html", ServeOptions{k_content_security_policy, {}, {}});
    ASSERT_TRUE(start);
    for (const std::string& script : inline_scripts(start->body))
        served_script_hashes.push_back(csp_sha256_source(script));
    std::vector<std::string> listed;
    for (const CspHash& h : table.hashes_for("/index.html")) {
        if (h.kind == CspHashKind::script)
            listed.emplace_back(h.text);
    }
    // Comparing whole vectors also catches a wrong order, a duplicate or a hash that belongs to no
    // served script.
    EXPECT_EQ(listed, served_script_hashes);

    auto page = serve_asset(table, "/", ServeOptions{k_content_security_policy, {}, {}});
    for (const std::string& h : served_script_hashes) {
        // A SHA-256 digest of 32 bytes takes 44 Base64 characters; "'sha256-" adds 8 and the
        // closing quote 1, giving 53.
        EXPECT_EQ(h.size(), 53u);
        EXPECT_NE(page->content_security_policy->find(h), std::string::npos) << h;
    }
}

}  // namespace
}  // namespace orvexia
