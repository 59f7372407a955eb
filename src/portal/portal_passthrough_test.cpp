// The page's pass-through requests: the JSON re-write, the signing of posted
// documents, and the manager API's methods, bearer token and agent-path rule as
// the portal receives them.
#include "portal/portal_passthrough.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.h"
#include "portal/portal_command_fixture.h"
#include "testing/peak_memory.h"
#include "testing/secret_arguments.h"
#include "text/lower.h"

namespace orvexia {
namespace {

using orvexia::testing::recorded_body;
using orvexia::testing::recorded_header;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Looks for any recorded header whose lower-cased text begins with "x-orvexia-". One match is
// enough, so a false result means that no header of that family was sent, not merely that the
// device id is absent.
bool has_device_header(const Json& request) {
    for (const auto& h : request["headers"]) {
        if (to_lower_ascii(h.get<std::string>()).starts_with("x-orvexia-"))
            return true;
    }
    return false;
}

TEST(RecompactJsonBody, WritesCompactSortedJson) {
    // The number rows show that values are parsed and written again rather than copied as text:
    // 1.50 loses its final zero. The two long integers are the largest unsigned and the smallest
    // signed 64-bit values; a detour through double would change their digits.
    const struct {
        const char* in;
        const char* out;  // nullptr: rejected
    } rows[] = {
        {" \n { \"z\" : 1 , \"a\" : { \"y\" : [ 1 , 2 ] , \"b\" : true } }\t",
         R"({"a":{"b":true,"y":[1,2]},"z":1})"},
        {R"({"k":1,"k":2})", R"({"k":2})"},
        {"null", "null"},
        {"[3, \"x\"]", R"([3,"x"])"},
        {"1.50", "1.5"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {R"("\u00e9\n")", "\"\xc3\xa9\\n\""},
        {"", nullptr},
        {"   ", nullptr},
        {R"({"a":1} extra)", nullptr},
        {"{'a':1}", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto out = recompact_json_body(row.in);
        // The error and the value are each asserted before they are read, because dereferencing an
        // expected that holds an error is undefined behaviour.
        if (row.out) {
            ASSERT_TRUE(out.has_value()) << out.error();
            EXPECT_EQ(*out, row.out);
        } else {
            ASSERT_FALSE(out.has_value());
            EXPECT_THAT(out.error(), StartsWith("invalid JSON body: "));
        }
    }
    // The parser would end its input at the NUL and send only the first object.
    auto after_nul = recompact_json_body(std::string(R"({"a":1})") + '\0' + R"({"b":2})");
    // {"a":1} fills offsets 0 to 6, so the NUL sits at offset 7, as the message says. The input is
    // joined from std::string pieces because a plain C string literal converted to a view would
    // stop at the NUL.
    ASSERT_FALSE(after_nul.has_value());
    EXPECT_EQ(after_nul.error(),
              "invalid JSON body: NUL byte at offset 7, which JSON does not allow");
}

// A body nested this deep would overflow the task's stack in a recursive re-write.
TEST(RecompactJsonBody, RefusesBodiesNestedTooDeeply) {
    // nested(2) gives {"a":{"a":1}}. The text is already compact and has one key per object, so an
    // accepted body must come back unchanged, which the comparison at the bound relies on.
    const auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += R"({"a":)";
        return text + "1" + std::string(depth, '}');
    };
    auto deep = recompact_json_body(nested(100'000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "invalid JSON body: nested too deeply");
    // The bound is inclusive: a body of exactly k_max_json_depth levels is still rewritten.
    auto at_bound = recompact_json_body(nested(k_max_json_depth));
    ASSERT_TRUE(at_bound) << at_bound.error();
    EXPECT_EQ(*at_bound, nested(k_max_json_depth));
}

TEST(RecompactJsonBody, TenMegabytesOfNestingAreRefusedInBoundedMemory) {
    // Built outside the measured lambda, so only what the call itself allocates should count as
    // growth. The trimmed copy takes 10,000,000 bytes of the 32 MiB, which leaves less than 5
    // bytes for each of the 5,000,000 levels; a parser that stored something for every level would
    // exceed the limit.
    const std::string body = std::string(5'000'000, '[') + std::string(5'000'000, ']');
    std::expected<std::string, std::string> out;
    const auto growth = testing::peak_memory_growth([&] { out = recompact_json_body(body); });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "invalid JSON body: nested too deeply");
    // The trimmed copy of the body is all it holds.
    EXPECT_LT(growth, 32 * testing::k_mebibyte);
}

// The search text is "/api/agent/" with both slashes. A path that ends in "agent" lacks the last
// one, and "agents" has a letter in its place, so neither matches.
TEST(AgentPath, ByteForByteAnywhereInTheUrl) {
    EXPECT_TRUE(is_portal_agent_path("https://p.example/api/agent/alerts"));
    EXPECT_FALSE(is_portal_agent_path("https://p.example/api/agent"));
    EXPECT_FALSE(is_portal_agent_path("https://p.example/API/AGENT/alerts"));
    EXPECT_FALSE(is_portal_agent_path("https://p.example/client/api/agents"));
}

class Passthrough : public testing::PortalCommandTest {
  protected:
    // The one recorded request of a marked URL.
    Json only(const std::string& url) {
        // The tests call marked() afresh for each request they inspect, which is what lets exactly
        // one recorded request be expected here.
        const auto requests = seen(url);
        EXPECT_EQ(requests.size(), 1u) << url;
        // EXPECT_EQ reports a wrong count but does not return, so an empty list must be handled
        // before back() is called.
        return requests.empty() ? Json::object() : requests.back();
    }
};

// The first half has to run before enrol(), while no credentials are stored. The request is then
// still sent, and the portal's 401 comes back as a result, not as an error. The body is rewritten
// in both halves.
TEST_F(Passthrough, PostJsonSignsWithStoredCredentialsOnly) {
    const std::string unsigned_url = marked("good", "/api/agent/tickets");
    auto anonymous = portal_http_post_json(seams, unsigned_url, R"( {"b":2, "a":1} )");
    ASSERT_TRUE(anonymous.has_value()) << anonymous.error();
    EXPECT_EQ(anonymous->status, 401);
    const Json a = only(unsigned_url);
    EXPECT_FALSE(has_device_header(a));
    EXPECT_EQ(recorded_body(a), R"({"a":1,"b":2})");

    enrol("dev-post");
    const std::string url = marked("good", "/api/agent/tickets");
    auto signed_post = portal_http_post_json(
        seams, url, R"({"title":"x","n":1.50,"description":"d","deviceId":"dev-post"})");
    ASSERT_TRUE(signed_post.has_value()) << signed_post.error();
    EXPECT_EQ(signed_post->status, 200);
    const Json s = only(url);
    // The signature is computed after the rewrite, over the bytes that are sent. Signing the
    // page's own text, with 1.50 and its original key order, would not match the body that the
    // portal receives.
    EXPECT_EQ(s["signature"], "valid");
    EXPECT_EQ(recorded_body(s), R"({"description":"d","deviceId":"dev-post","n":1.5,"title":"x"})");
    EXPECT_EQ(recorded_header(s, "Content-Type"), "application/json");

    // A second JSON value after the first makes the body invalid. The rewrite comes before the
    // request is built, so the count of recorded requests must not move.
    const std::size_t before = portal().requests().size();
    auto bad = portal_http_post_json(seams, marked("good", "/api/agent/tickets"), "{} {}");
    EXPECT_THAT(bad.error(), StartsWith("invalid JSON body: "));
    EXPECT_EQ(portal().requests().size(), before);
}

TEST_F(Passthrough, ClientApiRequestsAsTheManager) {
    // Both a device identity and a manager token are stored up front, so a row without device
    // headers or without a bearer shows a decision of the command and not a lack of credentials.
    enrol("dev-manager");
    ASSERT_TRUE(store_manager_session_token(folders, protector, "stored-token"));
    // An empty optional in content_type or authorization means that the header must be absent. An
    // empty token stands for an omitted argument, which selects the stored token, whereas "   " is
    // a given argument that trims to nothing and sends no bearer.
    const struct {
        std::string name;
        std::string path;
        std::string method;
        std::optional<std::string> body;
        std::optional<std::string> token;
        std::string sent_method;
        std::string sent_body;
        std::optional<std::string> content_type;
        std::optional<std::string> authorization;
        bool signed_request;
        int status;
    } rows[] = {
        {"manager path: stored bearer only", "/client/org/devices", "GET", std::nullopt,
         std::nullopt, "GET", "", std::nullopt, "Bearer stored-token", false, 200},
        {"lower-case method with spaces", "/client/org/devices", " patch ", R"({"a":1})",
         " page-token ", "PATCH", R"({"a":1})", "application/json", "Bearer page-token", false,
         200},
        {"blank page token: none, stored not used", "/client/org", "GET", std::nullopt, "   ",
         "GET", "", std::nullopt, std::nullopt, false, 401},
        {"GET drops its body", "/client/org", "GET", "ignored", std::nullopt, "GET", "",
         std::nullopt, "Bearer stored-token", false, 200},
        {"POST body not validated", "/client/org/notes", "POST", "not json", std::nullopt, "POST",
         "not json", "application/json", "Bearer stored-token", false, 200},
        {"agent path signed with the mirrored id", "/api/agent/alerts", "DELETE", R"({"id":7})",
         std::nullopt, "DELETE", R"({"id":7})", "application/json", "Bearer stored-token", true,
         200},
        {"agent GET signed over the empty body sent", "/api/agent/alerts", "get", "x", std::nullopt,
         "GET", "", std::nullopt, "Bearer stored-token", true, 200},
        {"no final slash: not an agent path", "/api/agent", "GET", std::nullopt, std::nullopt,
         "GET", "", std::nullopt, "Bearer stored-token", false, 404},
        {"upper-case path: not an agent path", "/API/AGENT/alerts", "GET", std::nullopt,
         std::nullopt, "GET", "", std::nullopt, "Bearer stored-token", false, 404},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string url = marked("good", row.path);
        auto text = portal_http_client_api(seams, url, row.method, row.body, row.token);
        // Rows that expect 401 or 404 pass this assertion too, since an HTTP status of any kind is
        // a result.
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(text->status, row.status) << text->body;
        const Json r = only(url);
        EXPECT_EQ(r["method"], row.sent_method);
        EXPECT_EQ(recorded_body(r), row.sent_body);
        EXPECT_EQ(recorded_header(r, "Content-Type"), row.content_type);
        EXPECT_EQ(recorded_header(r, "Authorization"), row.authorization);
        // Checked for every row, so paths that only resemble an agent path are shown to carry no
        // device header. For the signed "get" row, the method is upper-cased and the body dropped
        // before signing, so the signature covers what is sent.
        EXPECT_EQ(has_device_header(r), row.signed_request);
        if (row.signed_request) {
            EXPECT_EQ(r["signature"], "valid");
            EXPECT_EQ(recorded_header(r, "X-Orvexia-Device-ID"), "dev-manager");
        }
    }
}

TEST_F(Passthrough, ClientApiRefusals) {
    // With a usable token stored, none of the refusals below can be put down to a missing bearer.
    ASSERT_TRUE(store_manager_session_token(folders, protector, "stored-token"));
    const std::size_t before = portal().requests().size();

    auto head = portal_http_client_api(seams, marked("good", "/client/x"), " head ", {}, {});
    // The message shows the method after trimming and upper-casing: " head " is reported as HEAD.
    EXPECT_EQ(head.error(), "unsupported HTTP method: HEAD");
    auto options = portal_http_client_api(seams, marked("good", "/client/x"), "options", {}, {});
    EXPECT_EQ(options.error(), "unsupported HTTP method: OPTIONS");

    // The bearer token goes over https only, and never splits a header.
    auto plain = portal_http_client_api(seams, portal().url("http", "/client/x"), "GET", {}, {});
    EXPECT_THAT(plain.error(), StartsWith("request failed: builder error: only https"));
    auto injected =
        portal_http_client_api(seams, marked("good", "/client/x"), "GET", {}, "tok\r\nX-Evil: 1");
    // This token is short enough to pass the length check, so it is put into the header and the
    // refusal comes from the client at sending. The text names the header but must not repeat the
    // token.
    EXPECT_EQ(injected.error(),
              "request failed: builder error: invalid header value for Authorization");
    EXPECT_THAT(injected.error(), Not(HasSubstr("tok")));
    EXPECT_EQ(portal().requests().size(), before);

    // Comes last because client creation fails from here on. HEAD is used on purpose: the client
    // is built before the method is checked, so its error must win over the unsupported method.
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", (tmp / "missing.pem").string());
    auto no_client = portal_http_client_api(seams, marked("good", "/client/x"), "HEAD", {}, {});
    EXPECT_THAT(no_client.error(), StartsWith("ORVEXIA_EXTRA_TLS_ROOTS read \""));
}

// The page's token is registered as a secret, so one that could never go out in
// the Authorization header is refused before that: one longer than the stored
// token may be, and one the client refuses there, with the client's own text.
TEST_F(Passthrough, OnlyATokenWithinItsBoundIsRegistered) {
    const std::string largest(k_manager_token_max_bytes, 't');
    // The control-character case drops one byte and appends 0x7F, which keeps the token exactly at
    // its bound. The length check therefore passes, and the character alone causes the refusal.
    testing::check_secret_arguments(
        {
            {"ten megabytes", std::string(10'000'000, 't'),
             "request failed: invalid managerToken: longer than 16384 bytes"},
            {"a control character", largest.substr(1) + "\x7f",
             "request failed: builder error: invalid header value for Authorization"},
            {"the largest token", largest, std::nullopt},
        },
        [&](const std::string& token) -> std::optional<std::string> {
            // Success is mapped to an empty optional, the outcome expected for the largest token;
            // any HTTP status counts as success here.
            auto r = portal_http_client_api(seams, marked("good", "/client/org"), "GET", {}, token);
            return r ? std::nullopt : std::optional(r.error());
        },
        48 * testing::k_mebibyte);
    // A method the command never sends is still the first refusal.
    auto head = portal_http_client_api(seams, marked("good", "/client/x"), "HEAD", {}, "a\nb");
    // Both arguments are unacceptable, but the line break in the token would only be reported by
    // the send, which is not reached.
    EXPECT_EQ(head.error(), "unsupported HTTP method: HEAD");
}

}  // namespace
}  // namespace orvexia
