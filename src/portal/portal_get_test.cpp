// The signed GET commands end to end: credentials on disk, the client, the live
// portal verifying signatures over the raw request.
#include "portal/portal_get.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "platform/atomic_file.h"
#include "platform/process_info.h"
#include "portal/credential_store.h"
#include "portal/test_portal.h"
#include "testing/fake_process_runner.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using orvexia::testing::recorded_header;
using orvexia::testing::TempDir;
using orvexia::testing::TestPortal;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TestPortal& portal() {
    return TestPortal::shared();
}

const std::string k_secret_b64 = "c2FedoB8VFFxyr92uFGpzVOtdH5cEWLyU2WsMYV=";

// Each test gets its own folders, environment and audit list, while the portal is reached through
// portal(). Members are initialised in the order they are declared, so tmp, env and notices must
// stay above the members built from them.
class PortalGet : public ::testing::Test {
  protected:
    // The portal's certificates chain to its own CA, so without this extra root the handshakes
    // would fail. A test may replace the value: env belongs to its fixture alone.
    void SetUp() override { env.set("ORVEXIA_EXTRA_TLS_ROOTS", portal().ca_file().string()); }
    // Gives the portal and the local store the same device id and secret, so that signatures made
    // here can be verified there. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void enrol(const std::string& device_id) {
        portal().add_device(device_id, k_secret_b64);
        orvexia::testing::FakeProcessRunner runner;
        ASSERT_TRUE(
            mirror_portal_device_id(folders, runner, {}, device_id, std::nullopt).has_value());
        ASSERT_TRUE(store_portal_agent_secret(folders, protector, k_secret_b64).has_value());
    }
    // The portal's record of the one request whose target is `target`.
    Json seen(const std::string& target) {
        std::vector<Json> hits;
        for (auto& r : portal().requests()) {
            if (r["target"] == target)
                hits.push_back(r);
        }
        // EXPECT, since ASSERT needs a function returning void. With no hit the caller gets an
        // empty object, whose missing fields then fail its own checks.
        EXPECT_EQ(hits.size(), 1u) << target;
        return hits.empty() ? Json::object() : hits.back();
    }
    std::vector<std::string> audit_lines() {
        // Calls on other threads may be adding lines, so the list is copied under the lock.
        std::lock_guard lock(mutex);
        return audit;
    }

    TempDir tmp;
    MapEnv env;
    TlsNotices notices;
    std::mutex mutex;
    std::vector<std::string> audit;
    PortalClientContext client_ctx{
        env,
        [this](std::string_view level, std::string_view category, std::string_view message) {
            std::lock_guard lock(mutex);
            audit.push_back(std::string(level) + "|" + std::string(category) + "|" +
                            std::string(message));
        },
        [](std::string_view) {}, notices};
    FixedKnownFolders folders{tmp / "local", tmp / "temp"};
    const std::unique_ptr<DataProtector> protector_owner = make_data_protector(tmp / "key");
    const DataProtector& protector = *protector_owner;
    SystemClock clock;
    PortalSeams seams{client_ctx, folders, protector, clock};
    static inline int counter = 0;
    // Makes a target that no other call shares, which seen() relies on: the first call in process
    // 4242 appends "?n=1-4242". `base` must not have a query yet.
    std::string unique(const std::string& base) {
        return base + "?n=" + std::to_string(++counter) + "-" +
               std::to_string(current_process_id());
    }
};

TEST_F(PortalGet, SignedRequestIsVerifiedByThePortal) {
    enrol("dev-signed");
    // A path with characters outside the path set is signed in its sent form.
    for (const std::string& path : std::vector<std::string>{
             std::string("/api/agent/device"), std::string("/api/agent/a b/\xc3\xb6")}) {
        SCOPED_TRACE(path);
        const std::string target_url = unique(portal().url("good", path));
        // The spaces must be trimmed before signing, and the page's id must give way to the
        // enrolled one.
        auto text = portal_http_get(seams, "  " + target_url + "  ", "dev-page-ignored");
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(text->status, 200) << text->body;
        // The one request carrying this call's marker.
        Json request;
        // The second path is sent in an encoded form, so the whole target would not match the text
        // built here. The "?n=" tail has nothing to encode and is compared instead.
        const std::string marker = target_url.substr(target_url.find("?n="));
        for (auto& r : portal().requests()) {
            if (r["target"].get<std::string>().ends_with(marker))
                request = r;
        }
        // Json starts as null and stays so when no recorded target ends with the marker.
        ASSERT_FALSE(request.is_null());
        EXPECT_EQ(request["signature"], "valid");
        EXPECT_EQ(recorded_header(request, "X-Orvexia-Device-ID"), "dev-signed");
        EXPECT_EQ(recorded_header(request, "X-Orvexia-Signature-Version"), "v1");
        EXPECT_EQ(request["method"], "GET");
        EXPECT_EQ(orvexia::testing::recorded_body(request), "");
    }
}

TEST_F(PortalGet, PortalRefusesSignaturesOutsideItsTimeWindow) {
    enrol("dev-stale");
    ManualClock long_ago;  // 2023-11-14, years before the portal's clock
    // Same stored credentials, different clock: the timestamp is the only reason for the refusal.
    PortalSeams stale{client_ctx, folders, protector, long_ago};
    const std::string url = unique(portal().url("good", "/api/agent/device"));
    auto text = portal_http_get(stale, url, std::nullopt);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->status, 401);
    // Cutting at "/api" drops the scheme, host and port, leaving the path and query that the
    // portal records as the target.
    const Json request = seen(url.substr(url.find("/api")));
    EXPECT_EQ(request["signature"], "stale");
    // 1700000000 seconds after the Unix epoch is 2023-11-14 22:13:20 UTC, the time long_ago gives.
    EXPECT_EQ(recorded_header(request, "X-Orvexia-Timestamp"), "1700000000");
}

TEST_F(PortalGet, UnsignedIdentityWithoutCredentials) {
    struct Row {
        std::string name;
        std::optional<std::string> device_id;
        bool verify;
        std::optional<std::string> header;
    };
    // Nothing is enrolled in this test, so the page's id is the only identity there can be. The
    // last row calls verify_agent_registration, which takes no id.
    const std::vector<Row> rows = {
        {"page id sent alone", " dev-page ", false, "dev-page"},
        {"blank page id means none", "   ", false, std::nullopt},
        {"no page id", std::nullopt, false, std::nullopt},
        {"registration check sends no id", std::nullopt, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string url = unique(portal().url("good", "/api/agent/device"));
        auto text = row.verify ? verify_agent_registration(seams, url)
                               : portal_http_get(seams, url, row.device_id);
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(text->status, 401);
        const Json request = seen(url.substr(url.find("/api")));
        // Both sides are optional: std::nullopt demands that the header is absent, not that it is
        // empty.
        EXPECT_EQ(recorded_header(request, "X-Orvexia-Device-ID"), row.header);
        EXPECT_FALSE(recorded_header(request, "X-Orvexia-Signature").has_value());
        EXPECT_FALSE(recorded_header(request, "X-Orvexia-Timestamp").has_value());
    }
}

TEST_F(PortalGet, AnyStatusResolvesAndBodiesComeBackAsText) {
    auto not_found =
        portal_http_get(seams, portal().url("good", "/__test/status/404?body=nope"), std::nullopt);
    ASSERT_TRUE(not_found.has_value());
    EXPECT_EQ(to_json_text(to_ordered_json(*not_found)), R"({"status":404,"body":"nope"})");
    // "a", an invalid byte, a quote, a backslash, a line feed and a tab.
    auto odd =
        portal_http_get(seams, portal().url("good", "/__test/bytes/61ff225c0a09"), std::nullopt);
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->status, 200);
    // The byte ff becomes the three bytes ef bf bd, so six bytes received make a body of eight;
    // the others come back unchanged.
    EXPECT_EQ(odd->body, "a\xef\xbf\xbd\"\\\n\t");
}

TEST_F(PortalGet, FailuresCarryTheirPrefixes) {
    // The test counts on nothing listening on port 1, so the connection fails before any reply and
    // the error is of the send kind.
    auto refused = portal_http_get(seams, "https://127.0.0.1:1/api/agent/device", std::nullopt);
    EXPECT_THAT(refused.error(), StartsWith("request failed: error sending request for url "
                                            "(https://127.0.0.1:1/api/agent/device): "));
    auto six = portal_http_get(seams, portal().url("good", "/__test/redirect/6"), std::nullopt);
    EXPECT_THAT(six.error(), StartsWith("request failed: "));
    // The header block arrived before the body broke off, which makes this a read error and not a
    // send error.
    auto cut = portal_http_get(seams, portal().url("good", "/__test/truncate"), std::nullopt);
    EXPECT_THAT(cut.error(), StartsWith("read body failed: "));
    // Blank text trims to nothing and holds no control character, so a later step refuses it,
    // under the same prefix.
    auto empty = portal_http_get(seams, "   ", std::nullopt);
    EXPECT_THAT(empty.error(), StartsWith("request failed: builder error: invalid URL"));
    // The line break is inside the id, where trimming leaves it. The client checks header values
    // before it connects, and its message names the header without repeating the value.
    auto header =
        portal_http_get(seams, portal().url("good", "/api/agent/device"), "dev\r\nX-Injected: 1");
    EXPECT_EQ(header.error(),
              "request failed: builder error: invalid header value for X-Orvexia-Device-ID");

    // Kept last, because every later call in this test would fail too. With no pins set, an
    // unreadable roots file stops the client from being built, so the error has no "request
    // failed: " prefix.
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", (tmp / "missing.pem").string());
    auto no_client =
        portal_http_get(seams, portal().url("good", "/api/agent/device"), std::nullopt);
    EXPECT_THAT(no_client.error(), StartsWith("ORVEXIA_EXTRA_TLS_ROOTS read \""));
}

TEST_F(PortalGet, RepliesBeyond32MiBFailWithoutBeingHeld) {
    // 32 MiB is 32 * 1024 * 1024 = 33554432 bytes. One byte more is refused, while a body of
    // exactly the bound must pass below, since the client compares with >.
    const std::string url = portal().url("good", "/__test/large/33554433");
    auto big = portal_http_get(seams, url, std::nullopt);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error(), "read body failed: error reading response body for url (" + url +
                               "): response body larger than 33554432 bytes");
    auto largest =
        portal_http_get(seams, portal().url("good", "/__test/large/33554432"), std::nullopt);
    ASSERT_TRUE(largest.has_value()) << largest.error();
    EXPECT_EQ(largest->body.size(), 33'554'432u);
}

TEST_F(PortalGet, PinMismatchFailsWithTheAuditLine) {
    // From here on the key of "good" is the only one accepted. The first call shows that the pin
    // lets its own server through, so the second can fail only for the other server.
    env.set("ORVEXIA_PORTAL_SPKI_PINS", portal().pin("good"));
    auto ok = portal_http_get(seams, portal().url("good", "/__test/status/200"), std::nullopt);
    EXPECT_TRUE(ok.has_value());
    auto mismatch =
        portal_http_get(seams, portal().url("otherkey", "/api/agent/device"), std::nullopt);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_THAT(mismatch.error(), StartsWith("request failed: "));
    EXPECT_THAT(mismatch.error(), HasSubstr("Orvexia Shield: portal SPKI pin mismatch (got " +
                                            portal().pin("otherkey")));
    // Contains, because building a pinned client writes an audit line of its own as well.
    EXPECT_THAT(
        audit_lines(),
        ::testing::Contains("ERROR|tls_pin|portal SPKI pin mismatch (server=<ip>); actual sha256=" +
                            portal().pin("otherkey") + "; refusing handshake (NIS2 evidence)"));
}

TEST_F(PortalGet, ConcurrentCallsAreIndependent) {
    enrol("dev-concurrent");
    std::vector<std::future<std::expected<PortalHttpResult, std::string>>> calls;
    // Even calls (0, 2, 4) ask for the delayed reply and odd ones (1, 3, 5) for the device, so
    // quick and slow transfers overlap on the same seams.
    for (int i = 0; i < 6; ++i) {
        // std::launch::async forces a thread for each call; the default policy could defer them
        // all to get() and run them one after another.
        calls.push_back(std::async(std::launch::async, [this, i] {
            return portal_http_get(
                seams, portal().url("good", i % 2 ? "/api/agent/device" : "/__test/delay/200"),
                std::nullopt);
        }));
    }
    for (int i = 0; i < 6; ++i) {
        auto r = calls[i].get();
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->status, 200);
        // Only the delayed reply contains "late", so a body handed to the wrong call shows up
        // here.
        EXPECT_EQ(r->body.find("late") != std::string::npos, i % 2 == 0);
    }
}

}  // namespace
}  // namespace orvexia
