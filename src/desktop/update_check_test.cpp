/*
 * Checks the update check from its pure parts up to real TLS requests. The first tests feed tables
 * of manifests and dates to the readers, the Updater tests use lambdas as the fetch, the start-up
 * fixture drives the coroutine with a hand-moved clock, and the last fixture fetches from a local
 * test portal. Many assertions compare whole error texts, so a change of wording in the checked
 * code has to be made here too.
 */
#include "desktop/update_check.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "desktop/update_fetch.h"
#include "platform/env.h"
#include "portal/test_portal.h"
#include "portal/tls_policy.h"
#include "shell/fake_host.h"

namespace orvexia {
namespace {

// Percent-encodes a manifest or URL so that it survives as one query value; its own quotes, braces
// and '&' would otherwise break the request. A '{' is 0x7B and becomes "%7B", one hex digit for
// each half of the byte.
std::string url_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values and a signed byte above 127
    // would give a negative index into hex.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The version the manifest cases are ranked against. The dereference relies on the literal being a
// valid semantic version.
const SemVer k_running = *parse_semver("1.0.0");

TEST(UpdateManifest, OnlyANewerVersionIsAnUpdate) {
    struct Case {
        const char* manifest;
        const char* expected;  // the UpdateInfo's JSON, or "null"
    };
    // The versions sit closely around 1.0.0: the same version, an older one, its own pre-release
    // and a mere build tag are no update, while 1.0.1-rc.1 ranks above it although it is a
    // pre-release. The last case combines a lower-case 't', a leap second and a western offset.
    const Case cases[] = {
        {R"({"version":"1.1.0","notes":"Faster sync","pub_date":"2026-03-01T12:00:00Z"})",
         R"({"body":"Faster sync","date":"2026-03-01 12:00:00.0 +00:00:00","version":"1.1.0"})"},
        {R"({"version":"1.0.0","notes":"same"})", "null"},
        {R"({"version":"0.9.9"})", "null"},
        {R"({"version":"1.0.0-rc.1"})", "null"},
        {R"({"version":"1.0.1-rc.1"})", R"({"body":null,"date":null,"version":"1.0.1-rc.1"})"},
        {R"({"version":"1.0.0+build.7"})", "null"},
        {R"({"version":"2.0.0","notes":null,"pub_date":null,"url":"ignored"})",
         R"({"body":null,"date":null,"version":"2.0.0"})"},
        // Release notes are data: handed over exactly as written, markup included.
        {R"({"version":"1.2.0","notes":"<img src=x onerror=alert(1)>\n<b>bold</b>"})",
         R"({"body":"<img src=x onerror=alert(1)>\n<b>bold</b>","date":null,"version":"1.2.0"})"},
        {R"({"version":"1.2.0","pub_date":"2026-02-28t23:59:60.25-05:30"})",
         R"({"body":null,"date":"2026-02-28 23:59:60.25 -05:30:00","version":"1.2.0"})"},
    };
    for (const Case& c : cases) {
        auto update = read_update_manifest(c.manifest, k_running);
        ASSERT_TRUE(update) << c.manifest << ": " << update.error();
        // The whole dump is compared, so the key order and the explicit nulls are checked along
        // with the values.
        const std::string got = *update ? to_ordered_json(**update).dump() : "null";
        EXPECT_EQ(got, c.expected) << c.manifest;
    }
}

TEST(UpdateManifest, AManifestThatIsNotOursIsTheChecksError) {
    // The cases follow the order of the checks in read_update_manifest: JSON, object, version,
    // notes, date. "v1.2.0" is among them because a leading "v" is not stripped.
    const std::pair<std::string, std::string> cases[] = {
        {"<html>Not Found</html>", "update manifest is not valid JSON"},
        {"", "update manifest is not valid JSON"},
        {R"(["1.1.0"])", "update manifest is not a JSON object"},
        {R"({"notes":"x"})", "update manifest has no version text"},
        {R"({"version":2})", "update manifest has no version text"},
        {R"({"version":"latest"})",
         "update manifest version is not a semantic version: \"latest\""},
        {R"({"version":"v1.2.0"})",
         "update manifest version is not a semantic version: \"v1.2.0\""},
        {R"({"version":"1.2.0","notes":["a"]})", "update manifest notes are not a text"},
        {R"({"version":"1.2.0","pub_date":"2026-02-30T00:00:00Z"})",
         "update manifest pub_date is not an RFC 3339 date-time: \"2026-02-30T00:00:00Z\""},
        {R"({"version":"1.2.0","pub_date":20260301})",
         "update manifest pub_date is not an RFC 3339 date-time: \"20260301\""},
    };
    for (const auto& [manifest, error] : cases) {
        auto update = read_update_manifest(manifest, k_running);
        ASSERT_FALSE(update) << manifest;
        EXPECT_EQ(update.error(), error);
    }
    // Read as the other JSON from outside is: within the nesting bound, and not
    // ended early by a NUL byte.
    const std::string nested =
        std::string(k_max_json_depth, '[') + std::string(k_max_json_depth, ']');
    // The outer object is a level of its own, so k_max_json_depth brackets inside it go one over
    // the bound. The NUL is appended as a char because a string built from a literal would end at
    // it, and the junk behind it would never reach the parser.
    for (const auto& [manifest, error] : {
             std::pair<std::string, std::string>{R"({"version":"2.0.0","x":)" + nested + "}",
                                                 "update manifest is nested too deeply"},
             {std::string(R"({"version":"2.0.0"})") + '\0' + "junk",
              "update manifest is not valid JSON"},
         }) {
        auto update = read_update_manifest(manifest, k_running);
        ASSERT_FALSE(update) << manifest.substr(0, 40);
        EXPECT_EQ(update.error(), error);
    }
    // One bracket fewer, and together with the object the nesting is exactly at the bound, which
    // is still accepted.
    const std::string within =
        std::string(k_max_json_depth - 1, '[') + std::string(k_max_json_depth - 1, ']');
    EXPECT_TRUE(read_update_manifest(R"({"version":"2.0.0","x":)" + within + "}", k_running));
    // A long version is not echoed whole.
    const std::string long_version = R"({"version":")" + std::string(5000, '9') + R"(x"})";
    // The message has 51 fixed characters, then 64 nines in two quotes and three dots, 120 in all;
    // the 5000 digits themselves would go far beyond the limit.
    EXPECT_LT(read_update_manifest(long_version, k_running).error().size(), 140u);
}

TEST(UpdateDateText, ReadsRfc3339DateTimes) {
    // Covers both ends of the fraction: ".12300" loses its trailing zeros, and twelve digits are
    // cut to nine. 2024-02-29 is a real leap day, and its counterpart of 2023 stands in the list
    // of refused texts below.
    const std::pair<const char*, const char*> good[] = {
        // The date, the time of day and the offset as the audit log writes its time.
        {"2025-03-04T07:05:09.1234567Z", "2025-03-04 7:05:09.1234567 +00:00:00"},
        {"2026-03-01T12:00:00Z", "2026-03-01 12:00:00.0 +00:00:00"},
        {"2024-02-29T00:00:00.12300+02:00", "2024-02-29 0:00:00.123 +02:00:00"},
        {"2026-03-01 08:05:09-07:00", "2026-03-01 8:05:09.0 -07:00:00"},
        // To the nanosecond; an offset of zero is written with a plus sign.
        {"2026-03-01T12:00:00.0000000009-00:00", "2026-03-01 12:00:00.0 +00:00:00"},
        {"2026-03-01T12:00:00.123456789123+05:45", "2026-03-01 12:00:00.123456789 +05:45:00"},
    };
    for (const auto& [in, out] : good)
        EXPECT_EQ(update_date_text(in), out) << in;
    // The refused texts include missing parts, values just out of range (month 13, hour 24, offset
    // minute 60), a dot without digits, a one-digit offset hour, wrong separators and a trailing
    // space.
    for (const char* bad :
         {"", "2026-03-01", "2026-03-01T12:00:00", "2026-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
          "2026-03-01T24:00:00Z", "2026-03-01T12:00:00.Z", "2026-03-01T12:00:00+2:00",
          "2026-03-01T12:00:00Z ", "2026/03/01T12:00:00Z", "2026-03-01T12:00:00+02:60"}) {
        EXPECT_EQ(update_date_text(bad), std::nullopt) << bad;
    }
}

// Version, target and architecture are fixed here, so the expected URLs and results do not depend
// on the machine that runs the tests.
UpdaterSettings settings_for(std::vector<std::string> endpoints) {
    return UpdaterSettings{std::move(endpoints), "1.0.0", "linux", "x86_64"};
}

// obtain makes no request, so the example hosts are only text here.
TEST(Updater, FillsThePlaceholdersAndRefusesEndpointsItCannotUse) {
    auto updater = Updater::obtain(
        settings_for({"https://updates.example/updates/{{target}}/{{arch}}/latest.json"}));
    ASSERT_TRUE(updater) << updater.error();
    EXPECT_EQ(updater->urls(),
              std::vector<std::string>{"https://updates.example/updates/linux/x86_64/latest.json"});

    EXPECT_EQ(Updater::obtain(settings_for({})).error(), "the updater has no endpoint configured");
    EXPECT_EQ(Updater::obtain(settings_for({"http://updates.example/latest.json"})).error(),
              "update endpoint is not an https URL: \"http://updates.example/latest.json\"");
    // The scheme is right but the host is empty; the next one has a host but no scheme.
    EXPECT_FALSE(Updater::obtain(settings_for({"https:///latest.json"})));
    EXPECT_FALSE(Updater::obtain(settings_for({"updates.example/latest.json"})));
    // The endpoint is a good one, so the version is the only thing left to refuse.
    UpdaterSettings bad_version = settings_for({"https://u.example/x"});
    bad_version.current_version = "one";
    EXPECT_FALSE(Updater::obtain(bad_version));

    // The build's own settings name this stand-in's target.
    const UpdaterSettings own = updater_settings(generated_context(embedded_asset_table()).config);
    // These values come from the build and its embedded configuration: the target holds where
    // updater_settings takes its last branch, and the version has to follow when the application's
    // own is raised.
    EXPECT_EQ(own.target, "linux");
    EXPECT_EQ(own.current_version, "1.0.0");
    EXPECT_FALSE(own.endpoints.empty());
}

TEST(Updater, AsksTheEndpointsInOrderUntilOneAnswers) {
    std::vector<std::string> asked;
    // The lambda returns a plain string or an error, which ManifestFetch converts to its optional
    // form. A fake of this shape can therefore not give the "nothing newer" answer; that one is
    // tested against the portal.
    const ManifestFetch fetch =
        [&](const std::string& url) -> std::expected<std::string, std::string> {
        asked.push_back(url);
        if (url.find("first") != std::string::npos)
            return std::unexpected(std::string("first is down"));
        return std::string(R"({"version":"1.0.1"})");
    };
    auto update = check_for_app_update(
        settings_for({"https://first.example/m", "https://second.example/m"}), fetch);
    // Both levels are needed: the check succeeded, and it found an update.
    ASSERT_TRUE(update && *update);
    EXPECT_EQ((*update)->version, "1.0.1");
    // Both URLs were asked, so the first one's failure did not end the search.
    EXPECT_EQ(asked.size(), 2u);
    const ManifestFetch down = [](const std::string&) -> std::expected<std::string, std::string> {
        return std::unexpected(std::string("connection refused"));
    };
    // With no endpoint left, the fetch's own error text comes back unchanged.
    EXPECT_EQ(check_for_app_update(settings_for({"https://a.example/m"}), down).error(),
              "connection refused");
}

// A test may call run several times on one fixture, so the events, the error text and the fetch
// count add up over the runs unless the test clears them.
class StartupUpdateCheckTest : public ::testing::Test {
  protected:
    // Runs the start-up check over `manifest` ("" for a failed request) and
    // moves the test's clock over its minute of waiting.
    void run(std::vector<std::string> endpoints, std::string manifest) {
        const ManifestFetch fetch =
            [manifest, this](const std::string&) -> std::expected<std::string, std::string> {
            // Counted before the outcome is chosen, so failed requests count as well.
            ++fetches;
            if (manifest.empty())
                return std::unexpected(std::string("timed out"));
            return manifest;
        };
        auto done = runtime.start(startup_update_check(
            StartupUpdateSeams{runtime, clock, settings_for(std::move(endpoints)), fetch, events,
                               err},
            std::chrono::seconds(60)));
        // The task sets its timer once a worker has started it: on a loaded
        // machine that can take a while.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (clock.pending_timers() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The loop above also ends when it gives up, so the timer is required here before the
        // clock is moved.
        ASSERT_EQ(clock.pending_timers(), 1u);
        // One second short of the delay the task must still be waiting. The 20 real milliseconds
        // give a task that started too early the time to finish and be noticed.
        clock.advance(std::chrono::seconds(59));
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        // The count still equals that of the end of the previous run, so no request went out
        // during the wait.
        EXPECT_EQ(fetches_at_start, fetches);
        // Completes the 60 seconds. The wait that follows is in real time, for the threads that
        // run the check.
        clock.advance(std::chrono::seconds(1));
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        fetches_at_start = fetches;
    }
    TaskRuntime runtime{2, 4};
    ManualClock clock;
    shell::testing::FakeEventSink events;
    std::ostringstream err;
    // Raised on the runtime's blocking pool; run reads it while the task is held by its timer or
    // once the future is ready.
    int fetches = 0;
    // The value of `fetches` when the previous run ended, not when the current one began its
    // request.
    int fetches_at_start = 0;
};

TEST_F(StartupUpdateCheckTest, WaitsItsDelayThenTellsThePage) {
    run({"https://u.example/m"}, R"({"version":"1.3.0","notes":"n"})");
    // Exactly one event: the check tells the page once and does not repeat itself.
    ASSERT_EQ(events.emitted.size(), 1u);
    EXPECT_EQ(events.emitted[0].first, "update-available");
    // The start-up task builds this payload itself and not through to_ordered_json, so the
    // agreement of the two forms is checked here.
    EXPECT_EQ(events.emitted[0].second.dump(), R"({"body":"n","date":null,"version":"1.3.0"})");
    EXPECT_EQ(err.str(), "");
}

TEST_F(StartupUpdateCheckTest, NoUpdateIsSilentAndFailuresGoToStandardErrorOnly) {
    run({"https://u.example/m"}, R"({"version":"1.0.0"})");
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(events.emitted.empty());
    EXPECT_EQ(err.str(), "");

    // 9.0.0 would be an update, but without an endpoint obtain fails first: the fetch count below
    // stays at the 1 of the earlier run.
    run({}, R"({"version":"9.0.0"})");
    EXPECT_EQ(err.str(), "[orvexia] Updater init failed: the updater has no endpoint configured\n");
    EXPECT_EQ(fetches, 1);

    // Emptied so that the next comparison sees only the text of its own run.
    err.str("");
    run({"https://u.example/m"}, "");
    EXPECT_EQ(err.str(), "[orvexia] Update check failed: timed out\n");
    err.str("");
    // This request succeeds and the manifest is what fails, yet the line starts the same way as
    // for a failed request.
    run({"https://u.example/m"}, "{");
    EXPECT_EQ(err.str(), "[orvexia] Update check failed: update manifest is not valid JSON\n");
    // Looks back over all four runs: neither the silent result nor the three failures reached the
    // page.
    EXPECT_TRUE(events.emitted.empty());
}

// The real fetch against the loopback portal's TLS servers, trusted through the
// administrator's extra roots as a deployment would add its own CA.
class UpdateFetchTest : public ::testing::Test {
  protected:
    // The portal's status route answers with the code in the path and with the `body` parameter as
    // its content, so each test can serve a manifest of its own.
    std::string manifest_url(const std::string& server, const std::string& manifest) {
        return portal.url(server, "/__test/status/200?body=" + url_encode(manifest));
    }
    // One portal serves all the tests, and its request log is shared with them. It must be
    // declared before `env`, whose initializer asks it for the CA file.
    testing::TestPortal& portal = testing::TestPortal::shared();
    MapEnv env{{{k_env_extra_tls_roots, portal.ca_file().string()}}};
};

TEST_F(UpdateFetchTest, ChecksOverHttpsWithTheExtraRoots) {
    const ManifestFetch fetch = [this](const std::string& url) {
        return fetch_update_manifest(env, url);
    };
    // Goes the whole way for each manifest: settings, real request, reading and comparison.
    const auto check = [&](const std::string& manifest) {
        return check_for_app_update(settings_for({manifest_url("good", manifest)}), fetch);
    };
    auto newer = check(R"({"version":"1.4.0","notes":"Notes","pub_date":"2026-01-02T03:04:05Z"})");
    ASSERT_TRUE(newer) << newer.error();
    ASSERT_TRUE(*newer);
    EXPECT_EQ(to_ordered_json(**newer).dump(),
              R"({"body":"Notes","date":"2026-01-02 3:04:05.0 +00:00:00","version":"1.4.0"})");
    // value() throws when the check failed, so a broken request cannot pass for "no update".
    EXPECT_EQ(check(R"({"version":"1.0.0"})").value(), std::nullopt);
    EXPECT_EQ(check(R"({"version":"0.1.0"})").value(), std::nullopt);
    EXPECT_EQ((*check(R"({"version":"1.0.1-rc.1"})").value()).version, "1.0.1-rc.1");
    EXPECT_EQ(to_ordered_json(*check(R"({"version":"1.1.0"})").value()).dump(),
              R"({"body":null,"date":null,"version":"1.1.0"})");
    EXPECT_EQ(check("not json").error(), "update manifest is not valid JSON");
    EXPECT_EQ(check(R"({"version":"soon"})").error(),
              "update manifest version is not a semantic version: \"soon\"");

    // The placeholders are filled in the request the endpoint sees.
    const std::string with_placeholders =
        portal.url("good", "/__test/status/200") +
        "?t={{target}}&a={{arch}}&body=" + url_encode(R"({"version":"1.0.0"})");
    // Only the manifest is percent-encoded. The placeholders stay bare, because obtain looks for
    // the literal braces.
    ASSERT_TRUE(check_for_app_update(settings_for({with_placeholders}), fetch));
    const auto seen = portal.requests();
    ASSERT_FALSE(seen.empty());
    // The last entry is examined because the log also holds the requests made before this one.
    EXPECT_NE(seen.back().dump().find("t=linux&a=x86_64"), std::string::npos) << seen.back().dump();
}

// An endpoint says "nothing newer" with 204 No Content, and that answer ends the
// search: the next endpoint is not asked. A 200 with an empty body is no manifest.
TEST_F(UpdateFetchTest, NoContentMeansNoUpdate) {
    const ManifestFetch fetch = [this](const std::string& url) {
        return fetch_update_manifest(env, url);
    };
    const std::string no_content = portal.url("good", "/__test/status/204");
    const std::string newer = manifest_url("good", R"({"version":"9.0.0"})");
    // The second endpoint offers 9.0.0, which would be an update if it were asked; an empty result
    // therefore shows that the 204 ended the search.
    auto none = check_for_app_update(settings_for({no_content, newer}), fetch);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, std::nullopt);
    // The fetch gives an empty string here, not an empty optional, so check passes it on to the
    // JSON parser.
    EXPECT_EQ(check_for_app_update(settings_for({portal.url("good", "/__test/status/200")}), fetch)
                  .error(),
              "update manifest is not valid JSON");
}

// Most of these call the fetch directly, past the https test in obtain, to show that it refuses by
// itself.
TEST_F(UpdateFetchTest, RefusesWhatIsNotAVerifiedSmallAnswer) {
    const std::string manifest = R"({"version":"9.0.0"})";
    // Without the extra roots the test CA is not trusted: the public roots only.
    const MapEnv bare;
    auto untrusted = fetch_update_manifest(bare, manifest_url("good", manifest));
    ASSERT_FALSE(untrusted);
    EXPECT_TRUE(untrusted.error().starts_with("update request failed for url ("))
        << untrusted.error();
    // `env` trusts the test CA, so these two servers must be refused for something other than an
    // unknown root.
    EXPECT_FALSE(fetch_update_manifest(env, manifest_url("wronghost", manifest)));
    EXPECT_FALSE(fetch_update_manifest(env, manifest_url("expired", manifest)));
    // Plain HTTP never, neither asked for nor redirected to.
    EXPECT_FALSE(fetch_update_manifest(env, manifest_url("http", manifest)));
    // 36 is the length of the expected text; the URL that follows it depends on the portal.
    EXPECT_EQ(Updater::obtain(settings_for({manifest_url("http", manifest)})).error().substr(0, 36),
              "update endpoint is not an https URL:");
    const std::string to_http =
        portal.url("good", "/__test/redirect-to?url=") + url_encode(manifest_url("http", manifest));
    // The first URL is https on a trusted server, so it is the redirect's target that is refused.
    EXPECT_FALSE(fetch_update_manifest(env, to_http));
    // A redirect to another https URL is followed.
    const std::string to_good = portal.url("good", "/__test/redirect-to?url=") +
                                url_encode(manifest_url("origin2", manifest));
    // The value is an optional string, so this equality also demands that a body is present.
    EXPECT_EQ(fetch_update_manifest(env, to_good).value(), manifest);

    // The error gives the status and the full URL; the served text is not added to it.
    EXPECT_EQ(
        fetch_update_manifest(env, portal.url("good", "/__test/status/404?body=gone")).error(),
        "update endpoint answered HTTP 404 for url (" +
            portal.url("good", "/__test/status/404?body=gone") + ")");
    // Ten megabytes are not a manifest.
    EXPECT_EQ(fetch_update_manifest(env, portal.url("good", "/__test/large/10485760")).error(),
              "update manifest is larger than 1048576 bytes");
    // 1048576 bytes, 1024 times 1024, is the limit itself and still accepted.
    EXPECT_EQ(
        fetch_update_manifest(env, portal.url("good", "/__test/large/1048576")).value()->size(),
        1048576u);

    const MapEnv missing_roots{{{k_env_extra_tls_roots, "/nonexistent/roots.pem"}}};
    // A roots file that cannot be read fails the request instead of falling back to the public
    // roots. Only the start is compared, as the reason for the failed read follows the colon.
    EXPECT_TRUE(fetch_update_manifest(missing_roots, manifest_url("good", manifest))
                    .error()
                    .starts_with("ORVEXIA_EXTRA_TLS_ROOTS read \"/nonexistent/roots.pem\": "));
}

}  // namespace
}  // namespace orvexia
