// The Wazuh agent configuration request: its body and signature as the portal
// checks them, and the posture sync's retry rule without its audit line.
#include "portal/wazuh_agent_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "portal/portal_command_fixture.h"

namespace orvexia {
namespace {

using orvexia::testing::recorded_body;
using orvexia::testing::recorded_header;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class WazuhAgentConfig : public testing::PortalCommandTest {
  protected:
    // Runs the command to its end with `waits` as its scheduler, so the delays between attempts
    // are recorded there and can be checked without real time passing.
    std::expected<PortalHttpResult, std::string> post(const std::string& url,
                                                      const std::string& id) {
        return testing::run_with_manual_waits(
            runtime, waits, post_wazuh_agent_config(runtime, seams, waits, url, id));
    }
    ManualClock waits;
};

TEST_F(WazuhAgentConfig, SignedBodyVerifiedByThePortal) {
    enrol("dev-wazuh");
    const std::string url = marked("good", "/api/agent/wazuh-agent-config");
    // The padding round the id must be gone from the body, and the signature must still match what
    // the portal receives.
    auto text = post(url, " dev-wazuh ");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->status, 200);
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["signature"], "valid");
    EXPECT_EQ(recorded_body(requests[0]), R"({"deviceId":"dev-wazuh"})");
}

// No device is enrolled here. A blank id is no error on the client side: the request still goes
// out once, with "" as the id, and the portal's 401 comes back as a result.
TEST_F(WazuhAgentConfig, BlankIdIsSentEmptyWithoutCredentials) {
    const std::string url = marked("good", "/api/agent/wazuh-agent-config");
    auto text = post(url, "   ");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->status, 401);  // unsigned: the portal refuses
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(recorded_body(requests[0]), R"({"deviceId":""})");
    EXPECT_EQ(recorded_header(requests[0], "X-Orvexia-Device-ID"), "");
}

// One clock serves all three requests, so its list of delays grows across them.
TEST_F(WazuhAgentConfig, RetriesTransientFailuresOnly) {
    auto unavailable = post(portal().url("good", "/__test/status/503"), "d");
    ASSERT_TRUE(unavailable.has_value());
    EXPECT_EQ(unavailable->status, 503);
    // A 503 is an answer from the portal, so it is returned at once with no wait.
    EXPECT_THAT(waits.requested_delays(), IsEmpty());

    auto refused = post("https://127.0.0.1:1/api/agent/wazuh-agent-config", "d");
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error(), StartsWith("request failed: error sending request for url"));
    // A refused connection is tried three times, which gives two waits: 1,100 ms after the first
    // attempt and 1,600 ms after the second.
    EXPECT_THAT(waits.requested_delays(), ElementsAre(Millis{1'100}, Millis{1'600}));

    // A plain http URL is rejected when the request is built. Trying again could not help, so the
    // count of delays stays at the two from the refused connection.
    auto not_sent = post("http://127.0.0.1:1/api/agent/wazuh-agent-config", "d");
    EXPECT_THAT(not_sent.error(), StartsWith("request failed: builder error: only https"));
    EXPECT_EQ(waits.requested_delays().size(), 2u);
    EXPECT_THAT(audit_lines(), IsEmpty());
}

TEST_F(WazuhAgentConfig, SecondAttemptIsSignedAnew) {
    enrol("dev-wazuh-retry");
    // The runtime's own timers, so the second attempt's timestamp is a later second.
    const std::string url = marked("good", "/__test/fail-first/1/wazuh-config");
    // Passes `runtime` as the scheduler too, so this test really waits between its attempts.
    auto text =
        runtime.block_on(post_wazuh_agent_config(runtime, seams, runtime, url, "dev-wazuh-retry"));
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->status, 200);
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 2u);
    // The timestamps are compared as numbers. A first wait of 1,100 ms is longer than a second, so
    // the second value must be greater.
    const auto t0 = std::stoll(*recorded_header(requests[0], "X-Orvexia-Timestamp"));
    const auto t1 = std::stoll(*recorded_header(requests[1], "X-Orvexia-Timestamp"));
    EXPECT_GT(t1, t0);
    EXPECT_NE(recorded_header(requests[0], "X-Orvexia-Signature"),
              recorded_header(requests[1], "X-Orvexia-Signature"));
    // The body is the same both times, so the changed signature does not come from it.
    EXPECT_EQ(recorded_body(requests[0]), recorded_body(requests[1]));
}

}  // namespace
}  // namespace orvexia
