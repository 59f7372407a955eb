/*
 * Checks the bridge's message parser, the origin test and the filter for links that may be opened.
 * Table-driven cases pair accepted input with near misses, while the parser tests also feed it
 * embedded NUL bytes and extreme nesting. The last parser test measures peak memory around the
 * call, so refusing a huge message must also be cheap.
 */
#include "shell/page_bridge.h"

#include <gtest/gtest.h>

#include "shell/desktop_facilities.h"
#include "testing/peak_memory.h"

namespace orvexia::shell {
namespace {

TEST(AppOrigin, OnlyTheApplicationsOwnOriginPasses) {
    struct Case {
        const char* uri;
        bool ok;
    } cases[] = {
        {"orvexia://localhost", true},
        {"orvexia://localhost/", true},
        {"orvexia://localhost/index.html?x=1#top", true},
        {"orvexia://localhost.evil/", false},
        {"orvexia://localhost:8080/", false},
        {"orvexia://localhost@evil/", false},
        {"orvexia://other/", false},
        {"https://localhost/", false},
        {"about:blank", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_app_origin_uri(c.uri), c.ok) << c.uri;
}

TEST(BridgeMessage, ReadsCallsAndWindowControls) {
    auto call =
        parse_bridge_message(R"({"kind":"invoke","command":"sync_agent","args":{"url":"u"}})");
    // ASSERT rather than EXPECT: reading the value of a failed result below would be undefined
    // behaviour.
    ASSERT_TRUE(call);
    auto& invoke = std::get<InvokeMessage>(*call);
    EXPECT_EQ(invoke.command, "sync_agent");
    EXPECT_EQ(invoke.args, Json({{"url", "u"}}));

    // An explicit null must come out as an empty object, not as null.
    auto no_args = parse_bridge_message(R"({"kind":"invoke","command":"x","args":null})");
    ASSERT_TRUE(no_args);
    EXPECT_EQ(std::get<InvokeMessage>(*no_args).args, Json::object());

    auto control = parse_bridge_message(R"({"kind":"window","operation":"close"})");
    ASSERT_TRUE(control);
    EXPECT_EQ(std::get<WindowControlMessage>(*control).operation, "close");

    // Each entry fails at a different point: parsing, the object test, the kind, or the field that
    // kind requires.
    for (const char* bad :
         {"", "[]", "{}", R"({"kind":"invoke"})", R"({"kind":"invoke","command":3})",
          R"({"kind":"window"})", R"({"kind":"eval","code":"x"})", "{not json"}) {
        EXPECT_FALSE(parse_bridge_message(bad)) << bad;
    }
    // A NUL byte would end the parser's input: what follows it is not skipped.
    const std::string close = R"({"kind":"window","operation":"close"})";
    // Appending to a std::string keeps the NUL and the text after it within the length passed on;
    // a plain C string would end at the NUL and look like a valid close.
    auto after_nul = parse_bridge_message(close + '\0' + R"({"kind":"invoke","command":"x"})");
    ASSERT_FALSE(after_nul);
    EXPECT_EQ(after_nul.error(), "invalid bridge message");
}

// A message nested this deep would take the window down if its arguments were
// copied or parsed recursively.
TEST(BridgeMessage, RefusesMessagesNestedTooDeeply) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // The nesting sits in the arguments, in a field the parser never reads, and at the top level.
    // All three must give the same error, so depth is judged before the message's shape.
    for (const std::string& text :
         {R"({"kind":"invoke","command":"sync_agent","args":{"url":)" + deep + "}}",
          R"({"kind":"window","operation":"close","x":)" + deep + "}", deep}) {
        SCOPED_TRACE(text.substr(0, 60));
        auto message = parse_bridge_message(text);
        ASSERT_FALSE(message);
        EXPECT_EQ(message.error(), "invalid bridge message: nested too deeply");
    }
}

// The arguments arrive inside the message and are read in the same pass, which
// stops where the nesting passes the bound.
TEST(BridgeMessage, TenMegabytesOfNestedArgumentsAreRefusedInBoundedMemory) {
    const std::string text = R"({"kind":"invoke","command":"sync_agent","args":{"url":)" +
                             std::string(5'000'000, '[') + std::string(5'000'000, ']') + "}}";
    // Starts out holding a value, so the failure asserted below can only come from the call inside
    // the lambda.
    std::expected<BridgeMessage, std::string> message;
    const auto growth =
        orvexia::testing::peak_memory_growth([&] { message = parse_bridge_message(text); });
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error(), "invalid bridge message: nested too deeply");
    // The input is built before measuring starts. Five million nested arrays at even 16 bytes each
    // would need 80 MB, so building the whole tree would break this limit.
    EXPECT_LT(growth, 16 * orvexia::testing::k_mebibyte);
}

// An allowed scheme alone isn't enough: "https:", "https:/x" and "mailto:" are refused, while an
// upper-case scheme is accepted.
TEST(UrlOpenable, OnlyWebAndMailLinks) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://portal.example/dashboard/bg/x", true},
        {"HTTP://example.org", true},
        {"mailto:support@example.org", true},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https:", false},
        {"https:/x", false},
        {"mailto:", false},
        {"smb://host/share", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(url_openable(c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace orvexia::shell
