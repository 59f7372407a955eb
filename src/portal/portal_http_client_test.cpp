// The portal client against the live loopback test portal: trust decisions,
// redirects, time-outs and transport failures over real TLS.
#include "portal/portal_http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/env.h"
#include "portal/public_roots.h"
#include "portal/test_portal.h"
#include "testing/escaped_spellings.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using orvexia::testing::recorded_header;
using orvexia::testing::TempDir;
using orvexia::testing::TestPortal;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Tests address one portal instance through this function. Its request record is searched rather
// than reset, so a test that looks for its own traffic puts a distinctive query in the URL, such
// as "?plain=direct" or "?resumption=3".
TestPortal& portal() {
    return TestPortal::shared();
}

// Owns its text. The audit sink receives string_views, which promise nothing about how long the
// characters behind them live, so each field is copied before it is kept.
struct AuditLine {
    std::string level, category, message;
};

// One build's world: its environment, its notices and what it wrote.
struct Harness {
    // Settings must be put here before the client is built, because the build is what reads them.
    // The context refers to this object and does not copy it.
    MapEnv env;
    // Carries the memory of which notices were already given. A new Harness starts with a fresh
    // one, so a test sees the one-time lines again even when earlier tests in the same process
    // have triggered them.
    TlsNotices notices;
    // Held by both sinks while they append and by tls_pin_lines while it reads, so a line written
    // from inside a transfer cannot collide with another access through these functions.
    std::mutex mutex;
    std::vector<AuditLine> audit;
    std::vector<std::string> console;

    // Both callbacks capture this and the context holds references to env and notices, so the
    // Harness must outlive the context and any client that still reports through it. Pin
    // mismatches are logged during a later send, not at build time. The initializers follow the
    // member order of PortalClientContext.
    PortalClientContext context() {
        return PortalClientContext{
            env,
            [this](std::string_view level, std::string_view category, std::string_view message) {
                std::lock_guard lock(mutex);
                audit.push_back({std::string(level), std::string(category), std::string(message)});
            },
            [this](std::string_view text) {
                std::lock_guard lock(mutex);
                console.emplace_back(text);
            },
            notices,
        };
    }
    // Returns the messages of one level in the order they were written, leaving out other
    // categories. Callers compare the whole vector or its size, so an unexpected extra line fails
    // a test just as a missing one does.
    std::vector<std::string> tls_pin_lines(std::string_view level) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& l : audit) {
            if (l.category == "tls_pin" && l.level == level)
                out.push_back(l.message);
        }
        return out;
    }
};

// Leaves method, timeout and max_body_bytes at their defaults, so the request is a GET under the
// client's 30-second deadline and 32 MiB body bound. Tests that need another method, deadline or
// bound fill in a PortalHttpRequest themselves.
std::expected<PortalHttpResponse, PortalHttpError> get(
    const PortalHttpClient& client, const std::string& url,
    std::vector<std::pair<std::string, std::string>> headers = {}) {
    PortalHttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    return client.send(request);
}

// The adjacent literals join into one line of text, which is compared in full. A change of wording
// in the client's warning therefore has to be made here too.
const std::string k_no_pin_warn =
    "no SPKI pin configured (ORVEXIA_PORTAL_SPKI_PIN_* / ORVEXIA_PORTAL_SPKI_PINS); falling back "
    "to "
    "standard CA validation. Set pins for production.";

TEST(PortalTls, PublicRootSetIsCompiledInAndParses) {
    EXPECT_GT(k_public_root_count, 100u);
    // The parsed list must be as long as the compiled-in one. A root that failed to parse and was
    // dropped would make it shorter.
    EXPECT_EQ(public_root_certificates().size(), k_public_root_count);
}

// certificate variant x pins x extra roots x insecure switch -> outcome and audit lines
TEST(PortalTls, TrustMatrix) {
    TestPortal& p = portal();
    const std::string good_pin = p.pin("good");
    const std::string other_pin = p.pin("otherkey");
    // An upper-case spelling of the same pin, used below to show that pins are compared without
    // regard to case and that duplicates are counted once. The cast to unsigned char is needed
    // because std::toupper has undefined behaviour for a negative char.
    std::string upper_good = good_pin;
    for (char& c : upper_good)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // One combination of server certificate and settings with everything it should produce. An
    // empty optional leaves the environment variable unset, which is not the same as setting it to
    // an empty string. The three log expectations are independent: a failed connection may still
    // have a correct INFO line from the build.
    struct Row {
        std::string name;
        std::string server;
        std::string host;  // "127.0.0.1" or "localhost"
        std::optional<std::string> pins;
        bool trust_ca;
        std::optional<std::string> insecure;
        bool ok;
        std::string error_part;     // in the send error when !ok
        std::string info_line;      // expected INFO tls_pin line ("" = none)
        bool warn_line;             // the no-pin WARN
        std::string mismatch_line;  // expected ERROR tls_pin line ("" = none)
    };
    // For a connection made by address the line says "<ip>" in place of the address, while the row
    // that connects by name expects "server=localhost". The hash reported is that of the key the
    // server presented, not the one that was configured.
    const std::string mismatch_ip =
        "portal SPKI pin mismatch (server=<ip>); actual sha256=" + other_pin +
        "; refusing handshake (NIS2 evidence)";
    const std::string one_pin =
        "portal SPKI pinning ENFORCED (1 pin(s)); ORVEXIA_PORTAL_TLS_INSECURE will be ignored if "
        "set.";
    // The rows also fix the order of the checks: chain, validity and host name are judged before
    // the pin, so a failure there leaves no mismatch line. The malformed row holds a pin one
    // character short, one character too long, and one of the right length ending in "g". All
    // three are discarded, zero pins remain, and the build warns and uses standard validation. The
    // row with spaces splits into two spellings of one pin plus two empty pieces, which counts as
    // 1 pin.
    const std::vector<Row> rows = {
        {"good leaf, CA trusted", "good", "127.0.0.1", {}, true, {}, true, "", "", true, ""},
        {"good leaf, CA not trusted",
         "good",
         "127.0.0.1",
         {},
         false,
         {},
         false,
         "unable to get local issuer certificate",
         "",
         true,
         ""},
        {"good leaf, CA not trusted, insecure=1",
         "good",
         "127.0.0.1",
         {},
         false,
         "1",
         false,
         "unable to get local issuer certificate",
         "",
         true,
         ""},
        {"expired leaf",
         "expired",
         "127.0.0.1",
         {},
         true,
         {},
         false,
         "certificate has expired",
         "",
         true,
         ""},
        {"expired leaf, insecure=true",
         "expired",
         "127.0.0.1",
         {},
         true,
         "TRUE",
         false,
         "certificate has expired",
         "",
         true,
         ""},
        {"wrong host leaf",
         "wronghost",
         "127.0.0.1",
         {},
         true,
         {},
         false,
         "127.0.0.1",
         "",
         true,
         ""},
        {"good leaf pinned", "good", "127.0.0.1", good_pin, true, {}, true, "", one_pin, false, ""},
        {"good leaf pinned by name",
         "good",
         "localhost",
         good_pin,
         true,
         {},
         true,
         "",
         one_pin,
         false,
         ""},
        {"same pin twice in both cases, spaces, empty pieces",
         "good",
         "127.0.0.1",
         " " + upper_good + " , " + good_pin + " ,,",
         true,
         {},
         true,
         "",
         one_pin,
         false,
         ""},
        {"only malformed pins count as none",
         "good",
         "127.0.0.1",
         good_pin.substr(1) + "," + good_pin + "0," + good_pin.substr(1) + "g",
         true,
         {},
         true,
         "",
         "",
         true,
         ""},
        {"other key, pinned to good",
         "otherkey",
         "127.0.0.1",
         good_pin,
         true,
         {},
         false,
         "Orvexia Shield: portal SPKI pin mismatch (got " + other_pin +
             ", expected one of 1 pinned values)",
         one_pin,
         false,
         mismatch_ip},
        {"other key by name",
         "otherkey",
         "localhost",
         good_pin,
         true,
         {},
         false,
         "pin mismatch",
         one_pin,
         false,
         "portal SPKI pin mismatch (server=localhost); actual sha256=" + other_pin +
             "; refusing handshake (NIS2 evidence)"},
        {"other key, insecure=1 still pinned", "otherkey", "127.0.0.1", good_pin, true, "1", false,
         "pin mismatch", one_pin, false, mismatch_ip},
        {"other key among two pins",
         "otherkey",
         "127.0.0.1",
         good_pin + "," + other_pin,
         true,
         {},
         true,
         "",
         "portal SPKI pinning ENFORCED (2 pin(s)); ORVEXIA_PORTAL_TLS_INSECURE will be ignored if "
         "set.",
         false,
         ""},
        {"pinned, CA not trusted: chain fails first, no mismatch line",
         "good",
         "127.0.0.1",
         good_pin,
         false,
         {},
         false,
         "unable to get local issuer certificate",
         one_pin,
         false,
         ""},
        {"expired leaf with matching pin: validity first",
         "expired",
         "127.0.0.1",
         good_pin,
         true,
         {},
         false,
         "certificate has expired",
         one_pin,
         false,
         ""},
        {"wrong host with matching pin: host first",
         "wronghost",
         "127.0.0.1",
         good_pin,
         true,
         {},
         false,
         "127.0.0.1",
         one_pin,
         false,
         ""},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new Harness for each row keeps settings and log lines of one row out of the next, and
        // lets the one-time INFO or WARN line appear again.
        Harness h;
        if (row.pins)
            h.env.set("ORVEXIA_PORTAL_SPKI_PINS", *row.pins);
        if (row.trust_ca)
            h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", p.ca_file().string());
        if (row.insecure)
            h.env.set("ORVEXIA_PORTAL_TLS_INSECURE", *row.insecure);
        auto client = build_portal_http_client(h.context());
        // The matrix has no build failures: untrusted, expired or mismatched servers show up at
        // the handshake. An ASSERT that fails here ends the whole test, so the remaining rows
        // would not run.
        ASSERT_TRUE(client.has_value()) << client.error();
        const std::string url =
            "https://" + row.host + ":" + std::to_string(p.port(row.server)) + "/__test/status/200";
        auto response = get(*client, url);
        if (row.ok) {
            ASSERT_TRUE(response.has_value()) << response.error().text;
            EXPECT_EQ(response->status, 200);
        } else {
            ASSERT_FALSE(response.has_value());
            // Trust is decided before a reply can arrive, so each refusal is a send error with
            // status 0 and not a read_body error.
            EXPECT_EQ(response.error().kind, PortalHttpErrorKind::send);
            EXPECT_THAT(response.error().text,
                        StartsWith("error sending request for url (" + url + "): "));
            EXPECT_THAT(response.error().text, HasSubstr(row.error_part));
        }
        // Checked after the request so that both sources of lines are covered: INFO and WARN come
        // from the build, ERROR mismatch lines from the handshake.
        EXPECT_EQ(h.tls_pin_lines("INFO"), row.info_line.empty()
                                               ? std::vector<std::string>{}
                                               : std::vector<std::string>{row.info_line});
        EXPECT_EQ(h.tls_pin_lines("WARN"), row.warn_line ? std::vector<std::string>{k_no_pin_warn}
                                                         : std::vector<std::string>{});
        EXPECT_EQ(h.tls_pin_lines("ERROR"), row.mismatch_line.empty()
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{row.mismatch_line});
    }
}

TEST(PortalTls, EveryFailedHandshakeWritesItsOwnMismatchLine) {
    TestPortal& p = portal();
    Harness h;
    h.env.set("ORVEXIA_PORTAL_SPKI_PINS", p.pin("good"));
    h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", p.ca_file().string());
    auto client = build_portal_http_client(h.context());
    ASSERT_TRUE(client.has_value());
    // One client is used three times against the wrong key. The counts that follow show the
    // difference: the mismatch is logged per handshake, giving three lines, while the line
    // announcing the pins is logged once.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(get(*client, p.url("otherkey", "/")).has_value());
    EXPECT_EQ(h.tls_pin_lines("ERROR").size(), 3u);
    EXPECT_EQ(h.tls_pin_lines("INFO").size(), 1u);
}

TEST(PortalTls, SystemCaSettingsAreNotConsulted) {
    TestPortal& p = portal();
    // OpenSSL's own defaults would pick these up; the client must not.
    set_process_env_var("SSL_CERT_FILE", p.ca_file().string());
    // These are set in the real process environment and not in the Harness, since that is where
    // OpenSSL looks for them. The Harness stays empty, so if the test CA became trusted it could
    // only be through these two variables.
    set_process_env_var("SSL_CERT_DIR", p.ca_file().parent_path().string());
    Harness h;
    auto client = build_portal_http_client(h.context());
    ASSERT_TRUE(client.has_value());
    auto response = get(*client, p.url("good", "/__test/status/200"));
    // Both variables are removed before the first assertion about the response. A failing ASSERT
    // returns from the test at once and would otherwise leave them set for the tests that run
    // later in this process.
    set_process_env_var("SSL_CERT_FILE", std::nullopt);
    set_process_env_var("SSL_CERT_DIR", std::nullopt);
    ASSERT_FALSE(response.has_value());
    EXPECT_THAT(response.error().text, HasSubstr("unable to get local issuer certificate"));
}

// Roots-file situations in both trust modes.
TEST(PortalTls, ExtraRootsFileRules) {
    TestPortal& p = portal();
    TempDir tmp;
    const std::string ca = read_whole_file(p.ca_file(), 1 << 20).value();
    const std::string public_root = k_public_root_pems[0];
    // Puts a carriage return before each newline, turning LF text into CRLF text. It does not look
    // for existing carriage returns, so it must be given LF input.
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    // Takes the text between the first line and the end marker. With the first newline at 27 and
    // "-----END" at 1000, for instance, it starts at 28 and takes 1000 - 27 - 1 = 972 characters,
    // up to and including 999. Used to form a block that begins properly but has no end.
    const std::string block_body =
        ca.substr(ca.find('\n') + 1, ca.find("-----END") - ca.find('\n') - 1);
    // Each file is tried twice because the two trust modes treat a bad one differently. Without
    // pins the build fails, as the added roots were asked for and cannot be had. With pins the
    // build succeeds, logs the reason and goes on without the extra roots.
    struct Row {
        std::string name;
        std::optional<std::string> content;  // none: the file does not exist
        // without pins: build error ("" = builds and reaches the good server)
        std::string no_pin_build_error;
        // with pins: the ERROR line's reason ("" = none, extra roots in force)
        std::string pinned_failure;
    };
    const std::string missing = (tmp / "missing.pem").string();
    // The last two rows share one build error without pins but have different reasons with pins,
    // since that path reports Base64 decoding and adding the certificate as separate steps. A
    // block without its end marker does not count as a block, hence the "no blocks found" text and
    // not a parse error.
    const std::vector<Row> rows = {
        {"two blocks, comments, CRLF",
         crlf("# test CA\n" + ca + "\nsome comment\n" + public_root + "\n"), "", ""},
        {"file missing", std::nullopt,
         "ORVEXIA_EXTRA_TLS_ROOTS read \"" + missing + "\": No such file or directory (os error 2)",
         "ORVEXIA_EXTRA_TLS_ROOTS read \"" + missing +
             "\": No such file or directory (os error 2)"},
        {"not UTF-8", std::string("\xff\xfe") + ca,
         "ORVEXIA_EXTRA_TLS_ROOTS: file must be UTF-8 PEM",
         "ORVEXIA_EXTRA_TLS_ROOTS: file must be UTF-8 PEM"},
        {"only block lacks its end marker", "-----BEGIN CERTIFICATE-----\n" + block_body,
         "ORVEXIA_EXTRA_TLS_ROOTS: no -----BEGIN CERTIFICATE----- blocks found",
         "ORVEXIA_EXTRA_TLS_ROOTS: no -----BEGIN CERTIFICATE----- blocks found"},
        {"block that is not Base64",
         "-----BEGIN CERTIFICATE-----\nnot base64 at all!\n-----END CERTIFICATE-----\n",
         "HTTP client: builder error: invalid root certificate",
         "ORVEXIA_EXTRA_TLS_ROOTS base64: "},
        {"Base64 that is no certificate",
         "-----BEGIN CERTIFICATE-----\nAAECAwQF\n-----END CERTIFICATE-----\n",
         "HTTP client: builder error: invalid root certificate",
         "ORVEXIA_EXTRA_TLS_ROOTS add cert: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row without content points at a name that is never written, so the file is certain
        // to be absent. The other rows overwrite roots.pem in turn.
        const auto file = row.content ? tmp / "roots.pem" : tmp / "missing.pem";
        if (row.content) {
            ASSERT_TRUE(write_file_atomically(file, *row.content).has_value());
        }
        {
            Harness h;
            // Surrounded by spaces on purpose. The console line expected below quotes the path
            // without them, which shows the setting is trimmed before it is used.
            h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", "  " + file.string() + " ");
            auto client = build_portal_http_client(h.context());
            // Holds for the failing rows as well: the notice tells of the setting being in force
            // and does not depend on the file turning out to be usable.
            ASSERT_EQ(h.console.size(), 1u);
            EXPECT_EQ(h.console[0],
                      "[orvexia][security] ORVEXIA_EXTRA_TLS_ROOTS=\"" + file.string() +
                          "\": loading additional CA certificate(s) for portal HTTPS.\n");
            if (row.no_pin_build_error.empty()) {
                ASSERT_TRUE(client.has_value()) << client.error();
                auto r = get(*client, p.url("good", "/__test/status/204"));
                ASSERT_TRUE(r.has_value()) << r.error().text;
                EXPECT_EQ(r->status, 204);
            } else {
                ASSERT_FALSE(client.has_value());
                // Only the start of the text is compared, leaving room for further detail after
                // it.
                EXPECT_THAT(client.error(), StartsWith(row.no_pin_build_error));
            }
        }
        {
            Harness h;
            h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", file.string());
            h.env.set("ORVEXIA_PORTAL_SPKI_PINS", p.pin("good"));
            auto client = build_portal_http_client(h.context());
            ASSERT_TRUE(client.has_value()) << client.error();
            EXPECT_TRUE(client->pinned());
            // Taken before any request is made, so the list can hold build-time lines only. A
            // handshake error logged later cannot be mistaken for the roots-file failure.
            const auto errors = h.tls_pin_lines("ERROR");
            auto good = get(*client, p.url("good", "/__test/status/200"));
            if (row.pinned_failure.empty()) {
                EXPECT_TRUE(errors.empty());
                EXPECT_TRUE(good.has_value());
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_THAT(errors[0],
                            StartsWith("pin config build failed: " + row.pinned_failure));
                EXPECT_THAT(errors[0],
                            ::testing::EndsWith("; extra roots ignored, pins still enforced"));
                // Without the test CA the chain fails; the pins stay in force.
                EXPECT_FALSE(good.has_value());
                // The build that lost its extra roots must not have become more lenient: a server
                // with another key is still turned away.
                auto other = get(*client, p.url("otherkey", "/"));
                EXPECT_FALSE(other.has_value());
            }
        }
    }
}

// The trust store is kept between builds: a roots file edited in place, or the
// setting turned to another file, must still decide the next build's trust.
TEST(PortalTls, ChangedRootsFileTakesEffectAtTheNextBuild) {
    TestPortal& p = portal();
    TempDir tmp;
    const std::string ca = read_whole_file(p.ca_file(), 1 << 20).value();
    const auto file = tmp / "roots.pem";
    const auto other = tmp / "other.pem";
    // A valid roots file that holds a public root but not the test CA. Building with it succeeds,
    // yet the test server's chain cannot be completed, so a connection that works under it would
    // mean the previous trust store had been reused.
    ASSERT_TRUE(write_file_atomically(other, k_public_root_pems[0]).has_value());
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "standard");
        // Builds a new client for each call, as trust is settled at build time. EXPECT is used
        // because ASSERT returns without a value and cannot stand in a lambda that returns bool.
        // The "client &&" in the result keeps a failed build from being dereferenced.
        auto reaches_good = [&](const std::filesystem::path& roots) {
            Harness h;
            h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", roots.string());
            if (pinned)
                h.env.set("ORVEXIA_PORTAL_SPKI_PINS", p.pin("good"));
            auto client = build_portal_http_client(h.context());
            EXPECT_TRUE(client.has_value()) << client.error();
            return client && get(*client, p.url("good", "/__test/status/200")).has_value();
        };
        ASSERT_TRUE(write_file_atomically(file, ca).has_value());
        // The setting goes from one file to the other and back. The third call matters as much as
        // the second: it would fail if the store built for the other file were still in use.
        EXPECT_TRUE(reaches_good(file));
        EXPECT_FALSE(reaches_good(other));
        EXPECT_TRUE(reaches_good(file));
        // Same path, same inode, other roots.
        {
            // Written through a plain stream because write_file_atomically is for replacing a
            // file, while this case needs it edited in place. The enclosing scope closes the
            // stream, which flushes the new bytes before the next build reads them.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << k_public_root_pems[0];
        }
        EXPECT_FALSE(reaches_good(file));
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << ca;
        }
        // Restoring the original bytes restores trust, so the outcome follows the contents in both
        // directions.
        EXPECT_TRUE(reaches_good(file));
    }
}

// Each request builds its own client and connection; a TLS session is resumed
// only under the trust (roots file bytes and pins) that first verified it.
TEST(PortalTls, HandshakesResumeUnderTheSameTrustOnly) {
    TestPortal& p = portal();
    TempDir tmp;
    const std::string ca = read_whole_file(p.ca_file(), 1 << 20).value();
    // The same root under two trust configurations: files whose bytes differ.
    const auto first = tmp / "first.pem", second = tmp / "second.pem";
    // The added comment line changes the bytes but not the certificates. Both files trust the same
    // root, so a session carried from one to the other would work on the wire, and only the
    // separation by trust configuration prevents it.
    ASSERT_TRUE(write_file_atomically(first, ca + "# first\n").has_value());
    ASSERT_TRUE(write_file_atomically(second, ca + "# second\n").has_value());
    // The steps depend on their order. The first use of each pair of roots file and pin setting
    // needs a full handshake: steps 1, 4 and 6. The rest resume. Step 8 goes back to the second
    // file without pins and resumes the session left by steps 4 and 5, so the pinned use in
    // between neither replaced nor removed it.
    const struct {
        std::filesystem::path roots;
        bool pinned;
        bool resumed;
    } steps[] = {
        {first, false, false}, {first, false, true},  {first, false, true}, {second, false, false},
        {second, false, true}, {second, true, false}, {second, true, true}, {second, false, true},
    };
    int n = 0;
    for (const auto& step : steps) {
        // The counter makes each target unique, 1 to 8, so the step can find its own entry in the
        // portal's record.
        const std::string path = "/__test/status/204?resumption=" + std::to_string(++n);
        SCOPED_TRACE(path);
        Harness h;
        h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", step.roots.string());
        if (step.pinned)
            h.env.set("ORVEXIA_PORTAL_SPKI_PINS", p.pin("good"));
        auto client = build_portal_http_client(h.context());
        ASSERT_TRUE(client.has_value()) << client.error();
        auto r = get(*client, p.url("good", path));
        ASSERT_TRUE(r.has_value()) << r.error().text;
        // Filled from the portal's side of the connection, since the response the client returns
        // does not say whether its handshake was resumed. If several records matched, the last
        // would be kept.
        std::optional<Json> seen;
        for (const Json& record : p.requests()) {
            if (record["target"] == path)
                seen = record;
        }
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ((*seen)["tlsResumed"], step.resumed);
    }
    // A server whose key the pins refuse leaves no session to resume: each
    // handshake is checked in full and writes its own mismatch line.
    for (int i = 0; i < 3; ++i) {
        // A new Harness per round means exactly one mismatch line is expected each time. The roots
        // are the trusted ones, so the chain passes and the refusal comes from the pin check. A
        // resumed handshake would not present the certificate again, which is why a refused
        // session must not be kept.
        Harness h;
        h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", first.string());
        h.env.set("ORVEXIA_PORTAL_SPKI_PINS", p.pin("good"));
        auto client = build_portal_http_client(h.context());
        ASSERT_TRUE(client.has_value()) << client.error();
        auto refused = get(*client, p.url("otherkey", "/__test/status/200"));
        ASSERT_FALSE(refused.has_value());
        EXPECT_THAT(refused.error().text, HasSubstr("portal SPKI pin mismatch (got "));
        EXPECT_EQ(h.tls_pin_lines("ERROR").size(), 1u);
    }
}

TEST(PortalTls, BlankRootsSettingIsUnsetAndNoticesComeOncePerProcess) {
    Harness blank;
    // Spaces alone count as no setting. The build succeeds on the public roots and prints no
    // notice about extra ones.
    blank.env.set("ORVEXIA_EXTRA_TLS_ROOTS", "   ");
    ASSERT_TRUE(build_portal_http_client(blank.context()).has_value());
    EXPECT_TRUE(blank.console.empty());

    Harness h;
    h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", "/nonexistent/roots.pem");
    EXPECT_FALSE(build_portal_http_client(h.context()).has_value());
    // The second build fails like the first, since the failure is not a one-time event, but it
    // repeats neither the console notice nor the missing-pin warning. Both builds share h.notices,
    // and that is where this is remembered.
    EXPECT_FALSE(build_portal_http_client(h.context()).has_value());
    EXPECT_EQ(h.console.size(), 1u);
    EXPECT_EQ(h.tls_pin_lines("WARN").size(), 1u);
}

// Builds a client that trusts the test CA and has no pins, so the tests below can concentrate on
// the transfer. GoogleTest creates a new fixture object for each test, which gives each one its
// own client, settings and log.
class PortalTransport : public ::testing::Test {
  protected:
    void SetUp() override {
        h.env.set("ORVEXIA_EXTRA_TLS_ROOTS", portal().ca_file().string());
        auto built = build_portal_http_client(h.context());
        ASSERT_TRUE(built.has_value()) << built.error();
        // The client has no default constructor, so it is held in an optional and put in place
        // once the build has succeeded. A failed ASSERT in SetUp keeps the test body from running,
        // so tests may dereference it without checking.
        client.emplace(std::move(*built));
    }
    // Returns copies of the recorded requests whose target starts with the prefix. An empty result
    // is used as proof that nothing was sent, which holds only if the prefix is one no other test
    // requests.
    std::vector<Json> requests_to(std::string_view target_prefix) {
        std::vector<Json> out;
        for (auto& r : portal().requests()) {
            if (r["target"].get<std::string>().starts_with(target_prefix))
                out.push_back(r);
        }
        return out;
    }
    // Declared before client so that it is destroyed after it: the client's callbacks point into
    // this object.
    Harness h;
    std::optional<PortalHttpClient> client;
};

TEST_F(PortalTransport, AnyStatusIsAResponseWithItsBody) {
    auto r = get(*client, portal().url("good", "/__test/status/500?body=boom"));
    ASSERT_TRUE(r.has_value());
    // A server error is a value and not an error: callers have to look at status themselves. The
    // error side is for transfers that did not complete.
    EXPECT_EQ(r->status, 500);
    EXPECT_EQ(r->body, "boom");
    auto raw = get(*client, portal().url("good", "/__test/bytes/61ff62"));
    ASSERT_TRUE(raw.has_value());
    // The literal is split because a hex escape takes as many hex digits as follow it, so "\xffb"
    // would be read as one escape. The 0xFF byte shows that the body is passed on without being
    // treated as text.
    EXPECT_EQ(raw->body,
              "a\xff"
              "b");
    // A 3xx without Location is a result, not a redirect.
    auto bare = get(*client, portal().url("good", "/__test/status/302"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->status, 302);
}

TEST_F(PortalTransport, FollowsFiveRedirectsAndFailsOnTheSixth) {
    // Exactly at the limit of k_portal_max_redirects: five hops are followed and the sixth reply
    // is the result. One more hop is refused as a send error, because no final response was ever
    // reached.
    auto five = get(*client, portal().url("good", "/__test/redirect/5?final=201"));
    ASSERT_TRUE(five.has_value()) << five.error().text;
    EXPECT_EQ(five->status, 201);
    EXPECT_EQ(five->body, "redirects done");
    auto six = get(*client, portal().url("good", "/__test/redirect/6"));
    ASSERT_FALSE(six.has_value());
    EXPECT_EQ(six.error().kind, PortalHttpErrorKind::send);
    EXPECT_THAT(six.error().text, HasSubstr("too many redirects"));
}

TEST_F(PortalTransport, DeviceHeadersAndBearerStayWithTheirOrigin) {
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"X-Orvexia-Device-ID", "dev-origin"},
        {"X-Orvexia-Signature", "sig"},
        {"Authorization", "Bearer tok-origin-123"},
        {"X-Other", "kept"}};
    const std::string same = portal().url("good", "/__test/echo?same=1");
    auto r1 = get(*client, portal().url("good", "/__test/redirect-to?url=" + same), headers);
    ASSERT_TRUE(r1.has_value()) << r1.error().text;
    const Json seen_same = Json::parse(r1->body);
    EXPECT_EQ(recorded_header(seen_same, "x-orvexia-device-id"), "dev-origin");
    EXPECT_EQ(recorded_header(seen_same, "authorization"), "Bearer tok-origin-123");

    // The second redirect leads to another server. Everything but the destination and the redirect
    // code matches the first case, so the lost headers can be put down to the change of origin.
    const std::string other = portal().url("origin2", "/__test/echo?cross=1");
    auto r2 =
        get(*client, portal().url("good", "/__test/redirect-to?code=307&url=" + other), headers);
    ASSERT_TRUE(r2.has_value()) << r2.error().text;
    const Json seen_cross = Json::parse(r2->body);
    // Confirms that the reply came from the second server. Without this, the missing headers below
    // could not be tied to the change of origin.
    EXPECT_EQ(seen_cross["server"], "origin2");
    EXPECT_FALSE(recorded_header(seen_cross, "x-orvexia-device-id").has_value());
    EXPECT_FALSE(recorded_header(seen_cross, "x-orvexia-signature").has_value());
    EXPECT_FALSE(recorded_header(seen_cross, "authorization").has_value());
    // An ordinary header crosses over, so the client removes the listed kinds and does not clear
    // the whole set.
    EXPECT_EQ(recorded_header(seen_cross, "x-other"), "kept");
}

TEST_F(PortalTransport, PlainHttpIsRefusedForUrlsAndRedirects) {
    // Both URLs in this test carry "?plain" so that one search of the record can show that neither
    // the direct request nor the redirected one reached the plain server.
    const std::string http_url = portal().url("http", "/__test/status/200?plain=direct");
    auto direct = get(*client, http_url);
    ASSERT_FALSE(direct.has_value());
    EXPECT_THAT(direct.error().text, HasSubstr("only https"));
    auto redirected =
        get(*client,
            portal().url("good", "/__test/redirect-to?url=" +
                                     portal().url("http", "/__test/status/200?plain=redirect")));
    ASSERT_FALSE(redirected.has_value());
    EXPECT_THAT(redirected.error().text, HasSubstr("only https redirects"));
    EXPECT_TRUE(requests_to("/__test/status/200?plain").empty());
    // Neither text may read as a transient network failure.
    for (const auto& text : {direct.error().text, redirected.error().text}) {
        EXPECT_THAT(text, ::testing::Not(HasSubstr("error sending request")));
    }
}

// A Location that no URL parser reads is refused as what it is, and its user
// information (which the parser could not tell from the host: a tab stands
// before the "@") stays out of the error, which reaches the page and the logs.
TEST_F(PortalTransport, AnUnreadableRedirectIsRefusedWithoutItsUserInformation) {
    const std::string target = portal().url("good", "/__test/status/200?unread=1");
    const std::string with_user = "https://svc:Pass\tWord9@" + target.substr(8);
    // The whole Location value is percent-encoded to travel as a query parameter. Left raw, its
    // tab would make the client refuse the first URL and the redirect would never be tried.
    auto redirected = get(
        *client,
        portal().url("good", "/__test/redirect-to?url=" +
                                 testing::percent_encoded(with_user, true, testing::every_byte)));
    ASSERT_FALSE(redirected.has_value());
    const std::string& text = redirected.error().text;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("only https")));
    EXPECT_THAT(text, HasSubstr("): invalid redirect URL ("));
    // The address is still shown, with everything up to the "@" removed, so the message says where
    // the redirect led.
    EXPECT_TRUE(text.ends_with("): " + target)) << text;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Pass")));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Word9")));
    EXPECT_TRUE(requests_to("/__test/status/200?unread").empty());
}

TEST_F(PortalTransport, HeaderValuesWithControlCharactersAreRefusedBeforeSending) {
    // Covers a line break that would start a second header, a NUL, a DEL and a tab. The explicit
    // length 5 keeps the NUL and the "x" after it. Built from the bare literal, the string would
    // end at "dev" and be a valid value.
    for (const std::string& bad : std::vector<std::string>{
             "dev\r\nX-Evil: 1", std::string("dev\0x", 5), "dev\x7f", "a\tb"}) {
        auto r = get(*client, portal().url("good", "/__test/status/200?hdr=1"),
                     {{"X-Orvexia-Device-ID", bad}});
        ASSERT_FALSE(r.has_value());
        // The text names the header but does not repeat the refused value.
        EXPECT_EQ(r.error().text, "builder error: invalid header value for X-Orvexia-Device-ID");
    }
    EXPECT_TRUE(requests_to("/__test/status/200?hdr").empty());
    // An empty value is sent as an empty header, not dropped.
    auto empty = get(*client, portal().url("good", "/__test/echo"), {{"X-Orvexia-Device-ID", ""}});
    ASSERT_TRUE(empty.has_value());
    // A present but empty header compares equal to an empty string, while an absent one would hold
    // no value and fail here.
    EXPECT_EQ(recorded_header(Json::parse(empty->body), "X-Orvexia-Device-ID"), "");
}

// libcurl takes the URL as a C string: cut at a NUL, the request would go to
// "https://127.0.0.1:<port>" while its caller checked and signed the whole text.
TEST_F(PortalTransport, UrlsTheClientWouldNotSendAreRefusedBeforeSending) {
    const std::string origin = portal().url("good", "");
    const std::size_t before = portal().requests().size();
    // The length 26 counts the NUL and the 25 characters after it, which a constructor that stops
    // at the first NUL would lose. The reported offset is origin.size(), because the NUL directly
    // follows the origin.
    auto cut = get(*client, origin + std::string("\0.evil.example/__test/echo", 26));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().kind, PortalHttpErrorKind::send);
    EXPECT_EQ(cut.error().text, "builder error: invalid URL (control character 0x00 at byte " +
                                    std::to_string(origin.size()) + ")");
    // The number of requests is compared because a URL cut at the NUL would arrive as an ordinary
    // request to the origin, with nothing in its target to search for.
    EXPECT_EQ(portal().requests().size(), before);

    const struct {
        std::string url;
        std::string error;  // empty: accepted
    } rows[] = {
        {"https://portal.example/api/agent/sync?x=1", ""},
        {"HTTPS://Portal.Example:8443/", ""},
        {std::string("https://portal.example/a\0b", 27),
         "builder error: invalid URL (control character 0x00 at byte 24)"},
        {"https://portal.example/a\x01",
         "builder error: invalid URL (control character 0x01 at byte 24)"},
        {"https://portal.example/\x7f",
         "builder error: invalid URL (control character 0x7F at byte 23)"},
        {"http://portal.example/api/agent/sync",
         "builder error: only https URLs are allowed for portal requests: "
         "http://portal.example/api/agent/sync"},
        {"javascript:alert(1)",
         "builder error: invalid URL (Unsupported URL scheme): javascript:alert(1)"},
        {"file:///etc/passwd",
         "builder error: only https URLs are allowed for portal requests: file:///etc/passwd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto checked = check_portal_request_url(row.url);
        // Success is mapped to an empty string so that accepted and refused rows can share one
        // comparison.
        EXPECT_EQ(checked ? std::string() : checked.error(), row.error);
    }
    for (const char* unparsable : {"portal.example/api", "https://", ""}) {
        SCOPED_TRACE(unparsable);
        const auto checked = check_portal_request_url(unparsable);
        ASSERT_FALSE(checked.has_value());
        // For these only the common prefix is fixed, because the rest of the text comes from why
        // the parser rejected them.
        EXPECT_THAT(checked.error(), StartsWith("builder error: "));
    }
}

TEST_F(PortalTransport, ClientIdentityAndRequestShape) {
    PortalHttpRequest post;
    post.method = "POST";
    post.url = portal().url("good", "/__test/echo");
    post.headers = {{"Content-Type", "application/json"}};
    post.body = R"({"a":1})";
    auto r = client->send(post);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    const Json seen = Json::parse(r->body);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(orvexia::testing::recorded_body(seen), R"({"a":1})");
    EXPECT_EQ(recorded_header(seen, "user-agent"), "Orvexia/1.0.0");
    EXPECT_EQ(recorded_header(seen, "content-type"), "application/json");
    // libcurl can add an Expect header to a POST by itself and then wait for an interim reply
    // before it sends the body. The request must go out without one.
    EXPECT_FALSE(recorded_header(seen, "expect").has_value());
    EXPECT_THAT(seen["tls"].get<std::string>(), ::testing::AnyOf("TLSv1.2", "TLSv1.3"));

    // A body-less POST carries no invented content type.
    post.headers.clear();
    post.body.clear();
    auto bare = client->send(post);
    ASSERT_TRUE(bare.has_value());
    // libcurl labels a POST as form data unless told otherwise, so the absence of this header is
    // something the client has to bring about.
    EXPECT_FALSE(recorded_header(Json::parse(bare->body), "content-type").has_value());
}

TEST_F(PortalTransport, FailuresBeforeAndAfterTheHeaders) {
    struct Row {
        std::string path;
        std::optional<std::chrono::milliseconds> timeout;
        PortalHttpErrorKind kind;
        std::string text_part;
    };
    // Pairs of similar failures on either side of the headers. A reply delayed for 3000 ms under a
    // 400 ms deadline is a send error, as no headers came. The same deadline running out while the
    // body stalls is a read_body error. Both mention the time-out, so kind is what tells them
    // apart.
    const std::vector<Row> rows = {
        {"/__test/drop", {}, PortalHttpErrorKind::send, "error sending request for url"},
        {"/__test/reset", {}, PortalHttpErrorKind::send, "reset by peer"},
        {"/__test/delay/3000", std::chrono::milliseconds(400), PortalHttpErrorKind::send,
         "timed out"},
        {"/__test/truncate",
         {},
         PortalHttpErrorKind::read_body,
         "error reading response body for url"},
        {"/__test/stall-body/3000", std::chrono::milliseconds(400), PortalHttpErrorKind::read_body,
         "timed out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        PortalHttpRequest request;
        request.url = portal().url("good", row.path);
        // An empty optional here leaves the client's own deadline in force.
        request.timeout = row.timeout;
        auto r = client->send(request);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, row.kind);
        EXPECT_THAT(r.error().text, HasSubstr(row.text_part));
    }
    // Nothing listens on a closed port.
    auto refused = get(*client, "https://127.0.0.1:1/");
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().text,
                StartsWith("error sending request for url (https://127.0.0.1:1/): "));
}

TEST_F(PortalTransport, BodiesBeyondTheBoundAreNotRead) {
    PortalHttpRequest request;
    // The bound is inclusive: 300,000 bytes are returned whole, and 300,001 are refused with no
    // partial body handed back.
    request.max_body_bytes = 300'000;
    request.url = portal().url("good", "/__test/large/300000");
    auto whole = client->send(request);
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    EXPECT_EQ(whole->body.size(), 300'000u);

    request.url = portal().url("good", "/__test/large/300001");
    auto beyond = client->send(request);
    ASSERT_FALSE(beyond.has_value());
    EXPECT_EQ(beyond.error().kind, PortalHttpErrorKind::read_body);
    // The status had already arrived when the body was refused, so it is kept in the error and a
    // caller can still act on it.
    EXPECT_EQ(beyond.error().status, 200);
    EXPECT_EQ(beyond.error().text, "error reading response body for url (" + request.url +
                                       "): response body larger than 300000 bytes");

    // A cut-off body keeps its reply's status.
    request.url = portal().url("good", "/__test/truncate?status=503");
    auto cut = client->send(request);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().kind, PortalHttpErrorKind::read_body);
    EXPECT_EQ(cut.error().status, 503);
}

// Memory running out inside a transfer's callback ends that transfer with an
// honest error; the exception never unwinds through libcurl's C frames.
TEST_F(PortalTransport, MemoryRunningOutInACallbackFailsOnlyThatRequest) {
    PortalHttpRequest request;
    request.url = portal().url("good", "/__test/endless");
    // With the bound removed, memory is the only thing that stops this body before the deadline,
    // which is what brings about the allocation failure.
    request.max_body_bytes = std::nullopt;
    std::expected<PortalHttpResponse, PortalHttpError> r;
    {
        // Limits the address space to 256 MiB for this block alone. The limit ends with the block,
        // so the assertions and the follow-up request can allocate normally. This is also why r is
        // declared outside.
        const testing::AddressSpaceLimit limit(256u << 20);
        if (!limit.active())
            GTEST_SKIP() << "no address-space limit here (sanitizer build)";
        r = client->send(request);
    }
    ASSERT_FALSE(r.has_value());
    // The body was already being received when memory ran out, so this counts as a failure after
    // the headers.
    EXPECT_EQ(r.error().kind, PortalHttpErrorKind::read_body);
    EXPECT_EQ(r.error().text,
              "error reading response body for url (" + request.url + "): out of memory");
    // The client is still good for the next request.
    auto next = get(*client, portal().url("good", "/__test/status/200?body=fine"));
    ASSERT_TRUE(next.has_value()) << next.error().text;
    EXPECT_EQ(next->body, "fine");
}

TEST_F(PortalTransport, RepliesComeCompressedAndTheBoundHoldsForTheDecodedBody) {
    auto echo = get(*client, portal().url("good", "/__test/echo"));
    ASSERT_TRUE(echo.has_value()) << echo.error().text;
    // value_or turns a missing header into an empty string, which fails the match with a readable
    // message.
    EXPECT_THAT(recorded_header(Json::parse(echo->body), "accept-encoding").value_or(""),
                StartsWith("gzip, deflate"));

    // The portal compressed it; the body arrives decoded.
    auto large = get(*client, portal().url("good", "/__test/large/300000"));
    ASSERT_TRUE(large.has_value()) << large.error().text;
    ASSERT_EQ(large->body.size(), 300'000u);
    // find_first_not_of treats its argument as a set of characters, so this shows that no other
    // character occurs and does not check their order. Undecoded compressed data would not pass.
    EXPECT_EQ(large->body.find_first_not_of("orvexia-"), std::string::npos);

    // Small gzip bodies that inflate to the bound and one byte beyond it.
    struct Row {
        std::size_t inflated;
        std::optional<std::size_t> bound;
        bool refused;
    };
    // The bound is applied to the inflated size, since the bytes on the wire are far fewer. The
    // last row does this with the default: 32 * 1024 * 1024 = 33,554,432 bytes are allowed and
    // 33,554,433 are refused.
    for (const Row& row :
         std::vector<Row>{{300'000, 300'000, false},
                          {300'001, 300'000, true},
                          {k_portal_max_body_bytes + 1, k_portal_max_body_bytes, true}}) {
        PortalHttpRequest request;
        request.url = portal().url("good", "/__test/gzip-bomb/" + std::to_string(row.inflated));
        request.max_body_bytes = row.bound;
        SCOPED_TRACE(request.url);
        auto r = client->send(request);
        if (!row.refused) {
            ASSERT_TRUE(r.has_value()) << r.error().text;
            EXPECT_EQ(r->body.size(), row.inflated);
            // The inflated body consists of NUL bytes, so finding any other character would mean
            // that it was damaged or left undecoded.
            EXPECT_EQ(r->body.find_first_not_of('\0'), std::string::npos);
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, PortalHttpErrorKind::read_body);
        EXPECT_EQ(r.error().text, "error reading response body for url (" + request.url +
                                      "): response body larger than " + std::to_string(*row.bound) +
                                      " bytes");
    }
}

TEST_F(PortalTransport, DownloadStreamsSuccessToTheFileOnly) {
    TempDir tmp;
    const auto target = tmp / "installer.msi";
    // Earlier content is put in place first, so that the test can tell a target left alone from
    // one that was replaced or emptied.
    ASSERT_TRUE(write_file_atomically(target, "old").has_value());

    PortalHttpRequest missing;
    missing.url = portal().url("good", "/__test/status/404?body=gone");
    auto not_found = client->download_to_file(missing, target, 300'000);
    // As with send, a 404 is a completed exchange and not an error. Its body goes to error_body
    // and the target keeps its old content.
    ASSERT_TRUE(not_found.has_value());
    EXPECT_EQ(not_found->status, 404);
    EXPECT_EQ(not_found->error_body, "gone");
    EXPECT_EQ(read_whole_file(target, 1 << 20).value(), "old");

    PortalHttpRequest big;
    // The redirect target is a path without scheme or host and is resolved against the URL that
    // sent it. Only the final reply reaches the file.
    big.url = portal().url("good", "/__test/redirect-to?url=/__test/large/300000");
    // The last argument bounds the bytes written to the file and is inclusive: exactly 300,000 are
    // accepted.
    auto ok = client->download_to_file(big, target, 300'000);
    ASSERT_TRUE(ok.has_value()) << ok.error().text;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->bytes_written, 300000u);
    const std::string content = read_whole_file(target, 1 << 20).value();
    EXPECT_EQ(content.size(), 300000u);
    // The text repeats every 8 characters, so the first 16 hold it twice. This shows that the file
    // starts at the first byte of the body and was stored decoded.
    EXPECT_EQ(content.substr(0, 16), "orvexia-orvexia-");

    // One byte past the bound, and a body cut short, leave the last whole file.
    PortalHttpRequest beyond;
    beyond.url = portal().url("good", "/__test/large/300001");
    auto too_large = client->download_to_file(beyond, target, 300'000);
    // The error arrives after part of the body was received, so the earlier download survives only
    // because the new one is kept apart until it is complete.
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().kind, PortalHttpErrorKind::read_body);
    EXPECT_EQ(too_large.error().text, "error reading response body for url (" + beyond.url +
                                          "): response body larger than 300000 bytes");
    PortalHttpRequest cut;
    cut.url = portal().url("good", "/__test/truncate");
    auto broken = client->download_to_file(cut, target, 300'000);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, PortalHttpErrorKind::read_body);
    // Still the size of the successful download, after both failed attempts on the same target.
    EXPECT_EQ(read_whole_file(target, 1 << 20).value().size(), 300000u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

}  // namespace
}  // namespace orvexia
