// The retry rule of the posture sync and the Wazuh configuration request: the
// classifier over the client's real failure texts, and the schedule over real
// connections to the test portal with the waits on a manual clock.
#include "portal/portal_retry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "portal/portal_command_fixture.h"

namespace orvexia {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(TransientNetworkError, MarkersMatchInAnyCaseAnywhere) {
    // Matching is a substring search over the lower-cased text, so "ReadTimeoutError" counts
    // through "timeout". The rows marked false show that neither the prefixes nor a "builder
    // error" are enough to cause a retry.
    const struct {
        const char* text;
        bool transient;
    } rows[] = {
        {"request failed: error sending request for url (https://x/): Connection refused", true},
        {"request failed: CONNECTION REFUSED", true},
        {"read body failed: error reading response body: Operation TIMED OUT after 30000 ms", true},
        {"read body failed: ReadTimeoutError", true},  // inside a longer word
        {"request failed: server hang up", true},
        {"request failed: Connection reset by peer", true},
        {"request failed: broken pipe", true},
        {"request failed: ECONNRESET", true},
        {"request failed: econnrefused", true},
        {"request failed: connection aborted", true},
        {"read body failed: unexpected EOF", true},
        // The fixed prefixes alone carry no marker.
        {"request failed: ", false},
        {"read body failed: ", false},
        {"request failed: builder error: invalid URL (empty): ", false},
        {"request failed: builder error: only https URLs are allowed for portal requests: "
         "http://x/",
         false},
        {"HTTP client: builder error: invalid root certificate", false},
        // Full Unicode lower-casing: the Kelvin sign lowers to "k".
        {"request failed: BRO\xe2\x84\xaa"
         "EN PIPE",
         true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(is_transient_network_error(row.text), row.transient) << row.text;
}

TEST(TransientNetworkError, WaitsBeforeEachAttempt) {
    // Index 0 is a case of its own; the formula used for the others would give 600 ms before the
    // first attempt.
    EXPECT_EQ(portal_retry_wait(0), Millis{0});
    EXPECT_EQ(portal_retry_wait(1), Millis{1'100});
    EXPECT_EQ(portal_retry_wait(2), Millis{1'600});
}

class PortalRetry : public testing::PortalCommandTest {
  protected:
    // What one run of the loop produced: its final result, how often an attempt was built, and the
    // delays it asked the clock for, in order.
    struct Outcome {
        std::expected<PortalHttpResult, std::string> result;
        int attempts;
        std::vector<Millis> waits;
    };
    // Runs the retry loop to its end against one URL. The attempts use real connections, while the
    // waits go to a manual clock, so the schedule can be compared exactly without spending that
    // time.
    Outcome run(const std::string& url, std::optional<Millis> timeout = std::nullopt) {
        auto client = build_portal_http_client(client_ctx);
        EXPECT_TRUE(client.has_value());
        ManualClock waits;
        // Atomic because make_attempt is called inside the offloaded work, on a pool thread, while
        // the count is read here.
        std::atomic<int> attempts = 0;
        // Captures locals by reference, which holds because the task has finished before run()
        // returns. Each call builds a new request, so the counter equals the number of attempts.
        std::function<PortalHttpRequest()> make_attempt = [&] {
            ++attempts;
            PortalHttpRequest request;
            request.method = "POST";
            request.url = url;
            request.body = "{}";
            request.timeout = timeout;
            return request;
        };
        auto result = testing::run_with_manual_waits(
            runtime, waits, send_portal_request_with_retry(runtime, *client, make_attempt, waits));
        return Outcome{std::move(result), attempts.load(), waits.requested_delays()};
    }
};

TEST_F(PortalRetry, ScheduleByOutcome) {
    // Three attempts have only two waits between them; the loop does not wait after the last
    // failure.
    const std::vector<Millis> both{Millis{1'100}, Millis{1'600}};
    // In each row attempts is one more than the number of waits. The time-out rows pair a 3000 ms
    // delay or stall with a 700 ms limit, so every attempt fails in the same way and all three are
    // used.
    const struct {
        std::string name;
        std::string url;
        std::optional<Millis> timeout;
        int attempts;
        std::vector<Millis> waits;
        std::optional<std::uint16_t> status;  // none: an error
        std::string error_prefix;
    } rows[] = {
        {"refused three times", "https://127.0.0.1:1/api/agent/sync", std::nullopt, 3, both,
         std::nullopt, "request failed: error sending request for url"},
        {"reset three times", portal().url("good", "/__test/reset"), std::nullopt, 3, both,
         std::nullopt, "request failed: "},
        {"time-out three times", portal().url("good", "/__test/delay/3000"), Millis{700}, 3, both,
         std::nullopt, "request failed: "},
        {"body stalled past the deadline, retried alike",
         portal().url("good", "/__test/stall-body/3000"), Millis{700}, 3, both, std::nullopt,
         "read body failed: "},
        {"body cut short: the client's text names no transient cause",
         portal().url("good", "/__test/truncate"),
         std::nullopt,
         1,
         {},
         std::nullopt,
         "read body failed: "},
        {"5xx is a result",
         portal().url("good", "/__test/status/500?body=down"),
         std::nullopt,
         1,
         {},
         500,
         ""},
        {"404 is a result",
         portal().url("good", "/__test/status/404"),
         std::nullopt,
         1,
         {},
         404,
         ""},
        {"refused before sending: no retry",
         "http://127.0.0.1:1/api/agent/sync",
         std::nullopt,
         1,
         {},
         std::nullopt,
         "request failed: builder error: only https"},
        {"dropped once, then answered",
         marked("good", "/__test/fail-first/1/retry-once"),
         std::nullopt,
         2,
         {Millis{1'100}},
         200,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome out = run(row.url, row.timeout);
        EXPECT_EQ(out.attempts, row.attempts);
        EXPECT_EQ(out.waits, row.waits);
        // A status ends the loop at once, even 500 or 404. Only a failure without a complete
        // response is considered for another attempt, and then only if its text is transient.
        if (row.status) {
            ASSERT_TRUE(out.result.has_value()) << out.result.error();
            EXPECT_EQ(out.result->status, *row.status);
        } else {
            ASSERT_FALSE(out.result.has_value());
            EXPECT_THAT(out.result.error(), StartsWith(row.error_prefix));
        }
    }
    EXPECT_THAT(audit_lines(), IsEmpty());  // the loop itself logs nothing
    // Feeds the client's real time-out text to the classifier, so the marker list is tested
    // against actual wording as well as the hand-written samples above.
    EXPECT_TRUE(is_transient_network_error(
        run(portal().url("good", "/__test/delay/3000"), Millis{300}).result.error()));
}

TEST_F(PortalRetry, RealTimeWaitsBetweenRefusedAttempts) {
    auto client = build_portal_http_client(client_ctx);
    ASSERT_TRUE(client);
    // Filled from pool threads without a lock. The attempts never overlap, because the loop awaits
    // each one before it starts the next, and the vector is read only after block_on returns.
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::function<PortalHttpRequest()> make_attempt = [&] {
        starts.push_back(std::chrono::steady_clock::now());
        PortalHttpRequest request;
        request.method = "POST";
        // Relies on nothing listening on port 1 of the local machine, so that each connection
        // fails and all three attempts are made.
        request.url = "https://127.0.0.1:1/api/agent/sync";
        return request;
    };
    // The runtime's own timers.
    auto result =
        runtime.block_on(send_portal_request_with_retry(runtime, *client, make_attempt, runtime));
    ASSERT_FALSE(result);
    // Must be an assertion that stops the test, since the checks below index up to starts[2].
    ASSERT_EQ(starts.size(), 3u);
    // The runtime's timers really wait the schedule (checked exactly on the
    // manual clock above); the bound above them only catches a wait that never
    // ends, so it is generous.
    EXPECT_GE(starts[1] - starts[0], Millis{1'100});
    // The gap between two starts holds the earlier attempt as well as the wait, so it can only be
    // checked from below.
    EXPECT_GE(starts[2] - starts[1], Millis{1'600});
    // The two waits add up to 2,700 ms, which leaves more than 17 seconds for the attempts
    // themselves on a slow machine.
    EXPECT_LT(starts[2] - starts[0], Millis{20'000});
}

}  // namespace
}  // namespace orvexia
