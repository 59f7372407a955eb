// Enrolment and unregistration against the live portal: the enrolment body and
// its missing device headers, the local answer to a blank id, the per-request
// time-outs, and a device that enrols and then syncs with the issued secret.
#include "portal/enrollment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "portal/portal_command_fixture.h"
#include "portal/portal_passthrough.h"
#include "portal/posture_sync.h"
#include "testing/secret_arguments.h"

namespace orvexia {
namespace {

using orvexia::testing::recorded_body;
using orvexia::testing::recorded_header;
using ::testing::HasSubstr;
using ::testing::StartsWith;

bool has_device_header(const Json& request) {
    for (const auto& h : request["headers"]) {
        if (h.get<std::string>().starts_with("X-Orvexia-") ||
            h.get<std::string>().starts_with("x-orvexia-"))
            return true;
    }
    return false;
}

TEST(EnrollmentBody, KeysPresentAndSorted) {
    const struct {
        std::string name;
        std::optional<std::string> hardware_id, display_name;
        std::string expected;
    } rows[] = {
        {"blank hardware id, no display name", "   ", std::nullopt,
         R"({"enrollment_token":"ABC1234","hostname":""})"},
        {"all four, trimmed, sorted", " hw-1 ", "\tFront desk ",
         R"({"display_name":"Front desk","enrollment_token":"ABC1234","hardware_id":"hw-1","hostname":""})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            to_json_text(enrollment_body(" ABC1234\n", " ", row.hardware_id, row.display_name)),
            row.expected);
    }
}

class Enrollment : public testing::PortalCommandTest {};

TEST_F(Enrollment, EnrolsUnsignedThenSyncsWithTheIssuedSecret) {
    // Stored credentials of an earlier enrolment must not sign the new one.
    enrol("dev-earlier");
    const std::string url = marked("good", "/api/agent/enroll");
    auto text = enroll_agent(seams, url, " PAIR123 ", "desk-01", std::nullopt, "Front desk");
    ASSERT_TRUE(text.has_value()) << text.error();
    ASSERT_EQ(text->status, 200);
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(recorded_body(requests[0]),
              R"({"display_name":"Front desk","enrollment_token":"PAIR123","hostname":"desk-01"})");
    EXPECT_EQ(recorded_header(requests[0], "Content-Type"), "application/json");
    EXPECT_FALSE(has_device_header(requests[0]));

    // What the page does next: keep the secret and the id, then sync.
    const Json issued = Json::parse(text->body);
    const std::string device_id = issued["deviceId"];
    ASSERT_TRUE(
        store_portal_agent_secret(folders, protector, issued["agentSecret"].get<std::string>()));
    orvexia::testing::FakeProcessRunner runner;
    ASSERT_TRUE(mirror_portal_device_id(folders, runner, {}, device_id, std::nullopt));

    ManualClock waits;
    class NoHost final : public HostInfo {
        std::expected<std::string, std::string> physical_dns_hostname() const override {
            return std::unexpected(std::string("no name"));
        }
        std::optional<std::string> current_version_string(const std::string&) const override {
            return {};
        }
        std::optional<std::uint32_t> current_version_dword(const std::string&) const override {
            return {};
        }
        std::optional<std::vector<Ipv4Route>> ipv4_routes() const override { return {}; }
        std::optional<std::vector<NetworkAdapter>> adapters() const override { return {}; }
    } host;
    PostureCollector posture(runtime,
                             []() -> Task<PostureCollector::Outcome> { co_return PostureProbe{}; });
    const SyncSeams sync_seams{seams, runtime, posture, host, [] { return false; }, waits};
    auto state = new_runtime_ui_state(clock);
    const std::string sync_url = marked("good", "/api/agent/sync");
    auto synced = testing::run_with_manual_waits(
        runtime, waits, run_agent_sync(sync_seams, *state, sync_url, device_id, std::nullopt));
    ASSERT_TRUE(synced.has_value()) << synced.error();
    EXPECT_EQ(synced->status, 200);
    const auto sync_requests = seen(sync_url);
    ASSERT_EQ(sync_requests.size(), 1u);
    EXPECT_EQ(sync_requests[0]["signature"], "valid");
    EXPECT_EQ(recorded_header(sync_requests[0], "X-Orvexia-Device-ID"), device_id);
    EXPECT_EQ(Json::parse(recorded_body(sync_requests[0]))["posture"]["hostname"], "unknown-host");
}

TEST_F(Enrollment, RefusedTokenIsAResult) {
    auto text = enroll_agent(seams, portal().url("good", "/api/agent/enroll"), "invalid", "h",
                             std::nullopt, std::nullopt);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(to_json_text(to_ordered_json(*text)),
              R"({"status":401,"body":"{\"error\":\"invalid token\"}"})");
}

TEST_F(Enrollment, UnregisterIsSignedWithItsOwnBody) {
    enrol("dev-leaving");
    const std::string url = marked("good", "/api/agent/unregister");
    auto text = unregister_agent(seams, url, " dev-leaving ");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->status, 200);
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["signature"], "valid");
    EXPECT_EQ(recorded_body(requests[0]), R"({"device_id":"dev-leaving"})");
}

TEST_F(Enrollment, UnregisterWithABlankIdSendsNothing) {
    // Broken TLS settings: nothing may even be built.
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", (tmp / "missing.pem").string());
    const std::size_t before = portal().requests().size();
    auto text = unregister_agent(seams, portal().url("good", "/api/agent/unregister"), " \t ");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(to_json_text(to_ordered_json(*text)),
              R"({"status":400,"body":"{\"error\":\"empty device_id\"}"})");
    EXPECT_EQ(std::string(k_empty_device_id_body).size(), 27u);
    EXPECT_EQ(portal().requests().size(), before);
}

// Each deadline is shown by a portal that answers a little after it: the call
// fails as timed out (so its deadline came before the answer) and not before the
// deadline itself. How much later than its deadline a timed-out call returns
// depends on the machine, so that is not bounded here.
TEST_F(Enrollment, RequestDeadlines) {
    // A portal that answers after 6 s: too late for the unregistration's 5 s,
    // in time for the client's 30 s and the pass-through POST's 45 s.
    const std::string slow = portal().url("good", "/__test/delay/6000");
    auto enrol = std::async(std::launch::async, [&] {
        return enroll_agent(seams, slow, "t", "h", std::nullopt, std::nullopt);
    });
    auto post =
        std::async(std::launch::async, [&] { return portal_http_post_json(seams, slow, "{}"); });
    const auto started = std::chrono::steady_clock::now();
    auto unregister = unregister_agent(seams, slow, "dev-x");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(unregister.has_value());
    EXPECT_THAT(unregister.error(), StartsWith("request failed: "));
    EXPECT_THAT(unregister.error(), HasSubstr("timed out"));
    EXPECT_GE(took, std::chrono::milliseconds(4'900));

    auto enrolled = enrol.get();
    ASSERT_TRUE(enrolled.has_value()) << enrolled.error();
    EXPECT_EQ(to_json_text(to_ordered_json(*enrolled)), R"({"status":200,"body":"late"})");
    auto posted = post.get();
    ASSERT_TRUE(posted.has_value()) << posted.error();
    EXPECT_EQ(to_json_text(to_ordered_json(*posted)), R"({"status":200,"body":"late"})");
}

TEST_F(Enrollment, LongDeadlinesOfTheClientAndThePassThroughPost) {
    // Run side by side: an answer after 32 s is too late for the client's 30 s
    // and in time for the pass-through POST, which gives up at 45 s.
    using std::chrono::milliseconds;
    const auto timed = [](auto call) {
        return std::async(std::launch::async, [call] {
            const auto start = std::chrono::steady_clock::now();
            auto result = call();
            return std::make_pair(std::move(result), std::chrono::steady_clock::now() - start);
        });
    };
    const std::string after32 = portal().url("good", "/__test/delay/32000");
    const std::string after47 = portal().url("good", "/__test/delay/47000");
    auto enrol = timed([&] { return enroll_agent(seams, after32, "t", "h", {}, {}); });
    auto post_in_time = timed([&] { return portal_http_post_json(seams, after32, "{}"); });
    auto post_too_late = timed([&] { return portal_http_post_json(seams, after47, "{}"); });

    auto [enrolled, enrol_took] = enrol.get();
    ASSERT_FALSE(enrolled.has_value());
    EXPECT_THAT(enrolled.error(), HasSubstr("timed out"));
    EXPECT_GE(enrol_took, milliseconds(29'900));

    auto [posted, post_took] = post_in_time.get();
    ASSERT_TRUE(posted.has_value()) << posted.error();
    EXPECT_EQ(to_json_text(to_ordered_json(*posted)), R"({"status":200,"body":"late"})");

    auto [late, late_took] = post_too_late.get();
    ASSERT_FALSE(late.has_value());
    EXPECT_THAT(late.error(), StartsWith("request failed: "));
    EXPECT_THAT(late.error(), HasSubstr("timed out"));
    EXPECT_GE(late_took, milliseconds(44'900));
}

// A pairing code is a credential until the portal has used it, so the token is
// registered as a secret; one longer than any portal issues is refused before
// that. The token travels in the JSON body, escaped as any text there, so a
// control character in it is the portal's to judge.
TEST_F(Enrollment, OnlyATokenWithinItsBoundIsRegistered) {
    const std::string largest(k_enrollment_token_max_bytes, 'P');
    testing::check_secret_arguments(
        {
            {"ten megabytes", std::string(10'000'000, 'P'),
             "request failed: invalid enrollmentToken: longer than 4096 bytes"},
            {"the largest token with control characters", "PA\r\nIR\x1b" + largest.substr(7),
             std::nullopt},
            {"the largest token", largest, std::nullopt},
        },
        [&](const std::string& token) -> std::optional<std::string> {
            auto r = enroll_agent(seams, marked("good", "/api/agent/enroll"), token, "desk-01",
                                  std::nullopt, std::nullopt);
            return r ? std::nullopt : std::optional(r.error());
        },
        48 * testing::k_mebibyte);
}

TEST_F(Enrollment, FailuresCarryTheirPrefixes) {
    auto refused = enroll_agent(seams, "https://127.0.0.1:1/api/agent/enroll", "t", "h", {}, {});
    EXPECT_THAT(refused.error(), StartsWith("request failed: error sending request for url"));
    auto cut = enroll_agent(seams, portal().url("good", "/__test/truncate"), "t", "h", {}, {});
    EXPECT_THAT(cut.error(), StartsWith("read body failed: "));
    auto odd = enroll_agent(seams, portal().url("good", "/__test/bytes/6fff6b"), "t", "h", {}, {});
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(to_json_text(to_ordered_json(*odd)), "{\"status\":200,\"body\":\"o\xef\xbf\xbdk\"}");
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", (tmp / "missing.pem").string());
    auto no_client = unregister_agent(seams, portal().url("good", "/api/agent/unregister"), "d");
    EXPECT_THAT(no_client.error(), StartsWith("ORVEXIA_EXTRA_TLS_ROOTS read \""));
}

}  // namespace
}  // namespace orvexia
