/*
 * Checks URL normalisation against one table used twice: first on the C++ code, then on Node's own
 * URL class, so the expected texts are confirmed by a second implementation. The Node run passes
 * inputs and results through JSON files in a temporary directory and matches them to the table by
 * position. The signing path is checked separately with a few URLs of its own.
 */
#include "portal/url_normalizer.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "platform/atomic_file.h"
#include "portal/test_portal.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

struct Case {
    std::string input;
    std::string expected;
};

// Built during static initialisation. The table that uses it is a function-local static, first
// built when a test calls cases(), so this string is ready by then.
const std::string bare = k_portal_bare_host;

// Expected values are the WHATWG serialisation (Node's URL agrees, see below),
// with the portal host alias applied; inputs that do not parse come back trimmed.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"  HTTPS://Portal.Example:443/api/agent/sync  ", "https://portal.example/api/agent/sync"},
        {"https://portal.example", "https://portal.example/"},
        {"https://portal.example?x=1", "https://portal.example/?x=1"},
        {"http://Portal.Example:80/a", "http://portal.example/a"},
        {"https://h:0443/", "https://h/"},
        {"https://h:8443/", "https://h:8443/"},
        {"https://" + bare + "/api/agent/x?y=1#f", "https://www." + bare + "/api/agent/x?y=1#f"},
        {"https://" + bare + ":8443", "https://www." + bare + ":8443/"},
        {"https://www." + bare + "/a", "https://www." + bare + "/a"},
        {"https://eu." + bare + "/a", "https://eu." + bare + "/a"},
        {"https://h/a b/\xc3\xb6/\"<>`{}|^", "https://h/a%20b/%C3%B6/%22%3C%3E%60%7B%7D|^"},
        {"https://h/p?q= \"<>'`#f \"<>`{}", "https://h/p?q=%20%22%3C%3E%27`#f%20%22%3C%3E%60{}"},
        {"https://h/a/./b/../c/%2e%2E/d", "https://h/a/d"},
        {"https:\\\\h\\a\\..\\b", "https://h/b"},
        {"https:h/x", "https://h/x"},
        {"https://h/a%zz%41", "https://h/a%zz%41"},
        {"https://user:p@ss@h/", "https://user:p%40ss@h/"},
        {"https://%41.com/", "https://a.com/"},
        {"https://0x7f.1/", "https://127.0.0.1/"},
        {"https://1.2.3/", "https://1.2.0.3/"},
        {"https://[0:0:0:0:0:0:0:1]:8443/", "https://[::1]:8443/"},
        {"https://[::ffff:1.2.3.4]/", "https://[::ffff:102:304]/"},
        {"https://\xc3\xa4.de/", "https://xn--4ca.de/"},
        {"https://h./", "https://h./"},
        {"https://h/\t\nx", "https://h/x"},
        {"https://h:99999/", "https://h:99999/"},
        {"https://exa mple.com/", "https://exa mple.com/"},
        {"https://256.1.1.1/", "https://256.1.1.1/"},
        {"https:///", "https:///"},
        {"portal", "portal"},
        {" /api/agent/sync ", "/api/agent/sync"},
        {"   ", ""},
        {"", ""},
    };
    return table;
}

TEST(UrlNormalizer, Table) {
    for (const Case& c : cases()) {
        EXPECT_EQ(normalize_portal_base_url(c.input), c.expected) << "input: " << c.input;
        // A canonical URL comes back unchanged.
        EXPECT_EQ(normalize_portal_base_url(c.expected), c.expected) << "input: " << c.expected;
    }
}

TEST(UrlNormalizer, TableAgreesWithNodesWhatwgUrl) {
    auto node = orvexia::testing::TestPortal::node_path();
    ASSERT_TRUE(node.has_value()) << node.error();
    orvexia::testing::TempDir tmp;
    Json inputs = Json::array();
    // Pushed in table order, because the results are compared by index.
    for (const Case& c : cases())
        inputs.push_back(c.input);
    // A file keeps the quotes, backslashes and tabs of the inputs out of the shell command line.
    ASSERT_TRUE(write_file_atomically(tmp / "in.json", inputs.dump()).has_value());
    // The script stands inside double quotes on the command line, so it uses only single quotes
    // and has no "$" or backtick for a shell to expand. With -e, the first extra argument is
    // process.argv[1].
    const std::string script =
        "const fs=require('fs');const bare=process.argv[1];"
        "const out=JSON.parse(fs.readFileSync(process.argv[2],'utf8')).map(s=>{const t=s.trim();"
        "if(!t)return '';try{const u=new URL(t);if(u.hostname===bare)u.hostname='www.'+bare;return "
        "u.href}"
        "catch{return t}});fs.writeFileSync(process.argv[3],JSON.stringify(out));";
    const std::string cmd = node->string() + " -e \"" + script + "\" " + bare + " " +
                            (tmp / "in.json").string() + " " + (tmp / "out.json").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Json out = Json::parse(read_whole_file(tmp / "out.json", 1 << 20).value());
    // An assertion, because the loop below indexes cases() by the position in `out`.
    ASSERT_EQ(out.size(), cases().size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].get<std::string>(), cases()[i].expected) << "input: " << cases()[i].input;
    }
}

// The path is signed in its percent-encoded form, so "/a b/" gives "/a%20b/".
TEST(UrlNormalizer, SigningPathIsTheSerialisedPathWithoutQuery) {
    EXPECT_EQ(portal_signing_path("https://portal.example/api/agent/x?y=1#z"), "/api/agent/x");
    EXPECT_EQ(portal_signing_path("https://portal.example"), "/");
    EXPECT_EQ(portal_signing_path("https://h/a b/\xc3\xb6"), "/a%20b/%C3%B6");
    EXPECT_EQ(portal_signing_path("not a url"), "not a url");
}

}  // namespace
}  // namespace orvexia
