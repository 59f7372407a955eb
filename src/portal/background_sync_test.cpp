// The windowless background mode in process, against the live portal: the fake
// runner for the tools, the manual clock for the signatures and the retry waits,
// temporary folders for the mirror files and the audit log. Exit codes, audit
// lines and what the portal received.
#include "portal/background_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>
#include <system_error>

#include "core/secrets.h"
#include "platform/test_support.h"
#include "portal/portal_command_fixture.h"
#include "testing/escaped_spellings.h"
#include "testing/no_host_info.h"
#include "text/base64.h"
#include "text/hex.h"

namespace orvexia {
namespace {

using orvexia::testing::NoHostInfo;
using orvexia::testing::read_file;
using orvexia::testing::recorded_body;
using orvexia::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(Utf8FirstChars, CountsScalarValuesNotBytes) {
    EXPECT_EQ(utf8_first_chars("abc", 2), "ab");
    EXPECT_EQ(utf8_first_chars("\xd0\xb6\xd0\xb6\xd0\xb6", 2), "\xd0\xb6\xd0\xb6");
    EXPECT_EQ(utf8_first_chars("a\xf0\x9f\x98\x80z", 2), "a\xf0\x9f\x98\x80");
    EXPECT_EQ(utf8_first_chars("ab", 240), "ab");
}

class BackgroundSync : public testing::PortalCommandTest {
  protected:
    struct Run {
        int exit_code;
        std::string err;
        std::vector<std::string> audit;  // "LEVEL|category|message"
    };
    std::filesystem::path data() const { return tmp / "local" / "com.velmora.agent"; }

    // One run of the mode over `run_folders`, the manual clock advanced past
    // each of its waits.
    Run run(
        const KnownFolders& run_folders,
        std::function<std::unique_ptr<TaskRuntime>()> make_runtime = make_background_sync_runtime) {
        AuditLog audit{run_folders, manual};
        const PortalClientContext client{
            env,
            [&audit](std::string_view level, std::string_view category, std::string_view message) {
                audit.append(level, category, message);
            },
            [](std::string_view) {},
            notices,
        };
        const PortalSeams portal_seams{client, run_folders, protector, manual};
        std::ostringstream err;
        const BackgroundSyncSeams seams{
            .portal = portal_seams,
            .audit = audit,
            .runner = runner,
            // As the running test answers without the Wazuh tools.
            .wazuh_service_running = [] { return false; },
            .host = host,
            .err = err,
            .make_runtime = std::move(make_runtime),
            .waits = &manual,
        };
        auto done = std::async(std::launch::async, [&seams] { return run_background_sync(seams); });
        while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            if (manual.pending_timers() > 0 || manual.sleepers() > 0)
                manual.advance_to_next();
        }
        Run result{done.get(), err.str(), {}};
        if (auto dir = audit.dir(); dir && std::filesystem::exists(*dir / "audit.log")) {
            std::istringstream lines(read_file(*dir / "audit.log"));
            for (std::string line; std::getline(lines, line);) {
                const auto t1 = line.find('\t');
                const auto t2 = line.find('\t', t1 + 1);
                const auto t3 = line.find('\t', t2 + 1);
                result.audit.push_back(line.substr(t1 + 1, t2 - t1 - 1) + "|" +
                                       line.substr(t2 + 1, t3 - t2 - 1) + "|" +
                                       line.substr(t3 + 1));
            }
            std::filesystem::remove(*dir / "audit.log");
        }
        return result;
    }
    Run run() { return run(folders); }

    // The sync's own lines, without the audit log's first line and the mode's
    // lifecycle line.
    static std::vector<std::string> sync_lines(const Run& run) {
        std::vector<std::string> out;
        for (const auto& line : run.audit) {
            if (line.find("|portal_sync|") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }
    // Credentials and the mirrors as the windowed agent leaves them.
    void enrol_with_url(const std::string& device_id, const std::string& url) {
        enrol(device_id);
        write_file(data() / k_sync_url_file, url);
    }

    // Signatures must fall inside the portal's window, so the manual time starts now.
    ManualClock manual{system_clock().now()};
    testing::FakeProcessRunner runner;
    NoHostInfo host;
};

const char* k_lifecycle =
    "INFO|lifecycle|background_portal_posture_sync (--orvexia-background-sync)";
const char* k_not_enrolled =
    "WARN|portal_sync|background sync skipped: no portal-device-id.txt (device not enrolled on "
    "this profile)";

// One row per exit code, with the lines each outcome leaves in the audit log.
TEST_F(BackgroundSync, EndsWithTheCodeOfItsOutcome) {
    const auto no_threads = []() -> std::unique_ptr<TaskRuntime> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no threads");
    };
    const std::string refused = "https://127.0.0.1:1/api/agent/sync";
    const struct {
        std::string name;
        std::optional<std::string> url;  // none: not enrolled
        int code;
        std::vector<std::string> lines;  // a line ending in '*' matches its prefix
        std::function<std::unique_ptr<TaskRuntime>()> make_runtime = make_background_sync_runtime;
        std::string err = "";
    } rows[] = {
        {"not enrolled", std::nullopt, k_background_sync_ok, {k_not_enrolled}},
        {"2xx",
         portal().url("good", "/__test/status/204"),
         k_background_sync_ok,
         {"INFO|portal_sync|background sync ok HTTP 204"}},
        {"404",
         portal().url("good", "/__test/status/404?body=gone"),
         k_background_sync_failed,
         {"WARN|portal_sync|background sync HTTP 404 body=gone"}},
        {"transport failure",
         refused,
         k_background_sync_failed,
         {"ERROR|portal_sync|request failed: error sending request for url (" + refused + ")*",
          "ERROR|portal_sync|background sync: request failed: error sending request for url (" +
              refused + ")*"}},
        {"URL the client refuses: no error of its own, a failed send",
         refused + "\x01x",
         k_background_sync_failed,
         {"ERROR|portal_sync|request failed: builder error: invalid URL (control character 0x01 "
          "at byte " +
              std::to_string(refused.size()) + ")",
          "ERROR|portal_sync|background sync: request failed: builder error: invalid URL "
          "(control character 0x01 at byte " +
              std::to_string(refused.size()) + ")"}},
        {"runtime that cannot start",
         portal().url("good", "/__test/status/204"),
         k_background_sync_no_runtime,
         {},
         no_threads,
         "[orvexia] background sync: failed to build the async runtime: no threads"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        if (row.url)
            enrol_with_url("dev-" + std::to_string(&row - rows), *row.url);
        const Run r = run(folders, row.make_runtime);
        EXPECT_EQ(r.exit_code, row.code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(row.err));
        EXPECT_THAT(r.audit, ::testing::Contains(k_lifecycle));
        const auto lines = sync_lines(r);
        ASSERT_EQ(lines.size(), row.lines.size()) << ::testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (row.lines[i].ends_with('*')) {
                EXPECT_THAT(lines[i],
                            ::testing::StartsWith(row.lines[i].substr(0, row.lines[i].size() - 1)));
            } else {
                EXPECT_EQ(lines[i], row.lines[i]);
            }
        }
    }

    // No data folder: nothing is read or written, and the log cannot start.
    const FixedKnownFolders nowhere{"", tmp / "temp"};
    const Run r = run(nowhere);
    EXPECT_EQ(r.exit_code, k_background_sync_no_folder);
    EXPECT_THAT(r.err, HasSubstr("[orvexia] audit_file_log init failed: "));
    EXPECT_THAT(r.err, HasSubstr("[orvexia] background sync: LOCALAPPDATA missing\n"));
    EXPECT_THAT(r.audit, IsEmpty());
}

// A failed sync's text is written by the sync itself and again by the mode.
TEST_F(BackgroundSync, FailedSyncWritesBothErrorLines) {
    enrol_with_url("dev-offline", "https://127.0.0.1:1/api/agent/sync");
    const Run r = run();
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = sync_lines(r);
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "ERROR|portal_sync|";
    const std::string error = lines[0].substr(prefix.size());
    EXPECT_THAT(error, ::testing::StartsWith("request failed: error sending request for url"));
    EXPECT_EQ(lines[1], prefix + "background sync: " + error);
    // Three attempts, with the retry waits between them.
    EXPECT_EQ(manual.requested_delays().size(), 2u);
}

TEST_F(BackgroundSync, SkipsWithoutEnrolmentOrUrl) {
    const std::size_t before = portal().requests().size();
    const struct {
        std::string name;
        std::optional<std::string> id_file, url_file;
        std::vector<std::string> lines;
    } rows[] = {
        {"never enrolled", std::nullopt, std::nullopt, {k_not_enrolled}},
        {"id file of white space",
         " \n\t",
         "https://127.0.0.1:1/x",
         {"WARN|portal_sync|background sync skipped: empty portal device id"}},
        {"no URL file",
         "dev-1",
         std::nullopt,
         {"WARN|portal_sync|background sync skipped: no portal-agent-sync-url.txt \xe2\x80\x94 "
          "open "
          "the app once after update to refresh"}},
        {"URL file of white space: silent", "dev-1", "  \n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        if (row.id_file)
            write_file(data() / k_device_id_file, *row.id_file);
        if (row.url_file)
            write_file(data() / k_sync_url_file, *row.url_file);
        const Run r = run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_THAT(r.audit, ::testing::Contains(k_lifecycle));
        EXPECT_EQ(sync_lines(r), row.lines);
    }
    EXPECT_EQ(portal().requests().size(), before) << "a skipped run sends nothing";
    EXPECT_THAT(runner.calls(), IsEmpty()) << "a skipped run measures nothing";
}

// Only a mirror file that is not there reads as a device never enrolled or a URL
// never mirrored; one that is there but refused is skipped with the refusal's
// own reason, so the log does not send whoever reads it after the wrong fault.
TEST_F(BackgroundSync, ARefusedMirrorIsSkippedWithItsReason) {
    const std::size_t before = portal().requests().size();
    const std::string skipped = "WARN|portal_sync|background sync skipped: cannot read ";
    const std::string id_file = k_device_id_file, url_file = k_sync_url_file;
    const struct {
        std::string name;
        std::string file;
        std::function<void(const std::filesystem::path&)> plant;
        std::string line;
    } rows[] = {
        {"id file past its bound", id_file,
         [](const auto& at) { write_file(at, std::string(k_device_id_file_max_bytes + 1, 'd')); },
         skipped + id_file + ": " + id_file + " is larger than 8192 bytes"},
        {"id file a folder", id_file, [](const auto& at) { std::filesystem::create_directory(at); },
         skipped + id_file + ": not a regular file"},
        {"id file a named pipe", id_file,
         [](const auto& at) { ASSERT_TRUE(testing::make_named_pipe(at)); },
         skipped + id_file + ": not a regular file"},
        {"id file not UTF-8", id_file, [](const auto& at) { write_file(at, "dev-\xff"); },
         skipped + id_file + ": stream did not contain valid UTF-8"},
        {"URL file past its bound", url_file,
         [](const auto& at) { write_file(at, std::string(k_sync_url_file_max_bytes + 1, 'u')); },
         skipped + url_file + ": " + url_file + " is larger than 65536 bytes"},
        {"URL file a folder", url_file,
         [](const auto& at) { std::filesystem::create_directory(at); },
         skipped + url_file + ": not a regular file"},
        {"URL file not UTF-8", url_file,
         [](const auto& at) { write_file(at, "https://127.0.0.1:1/\xff"); },
         skipped + url_file + ": stream did not contain valid UTF-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        write_file(data() / k_device_id_file, "dev-1");
        write_file(data() / k_sync_url_file, "https://127.0.0.1:1/x");
        std::filesystem::remove(data() / row.file);
        row.plant(data() / row.file);
        const Run r = run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(sync_lines(r), std::vector<std::string>{row.line});
    }
    EXPECT_EQ(portal().requests().size(), before) << "a skipped run sends nothing";
}

// A link planted in place of a mirror file is not followed: its target's content
// would otherwise become the device id the sync claims, or the URL it posts to.
TEST_F(BackgroundSync, PlantedMirrorLinksAreNotFollowed) {
    const std::size_t before = portal().requests().size();
    write_file(tmp / "elsewhere-id", "dev-planted");
    write_file(tmp / "elsewhere-url", portal().url("good", "/api/agent/sync"));
    const struct {
        const char* link;
        const char* target;
        std::string line;
    } rows[] = {
        {k_device_id_file, "elsewhere-id",
         "WARN|portal_sync|background sync skipped: cannot read portal-device-id.txt: Too many "
         "levels of symbolic links (os error 40)"},
        {k_sync_url_file, "elsewhere-url",
         "WARN|portal_sync|background sync skipped: cannot read portal-agent-sync-url.txt: Too "
         "many levels of symbolic links (os error 40)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        write_file(data() / k_device_id_file, "dev-1");
        std::filesystem::remove(data() / row.link);
        std::filesystem::create_symlink(tmp / row.target, data() / row.link);
        const Run r = run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(sync_lines(r), std::vector<std::string>{row.line});
    }
    EXPECT_EQ(portal().requests().size(), before);
}

TEST_F(BackgroundSync, SyncsOnceAndReportsTheOutcome) {
    const std::string url = marked("good", "/api/agent/sync");
    enrol_with_url("dev-background", "  " + url + "\n");
    const Run ok = run();
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_THAT(sync_lines(ok), ElementsAre("INFO|portal_sync|background sync ok HTTP 200"));
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["signature"], "valid");
    const Json doc = Json::parse(recorded_body(requests[0]));
    EXPECT_EQ(doc["deviceId"], "dev-background");
    // A fresh state of its own: nothing of a windowed instance is visible here.
    EXPECT_EQ(doc["posture"]["usbDevicesCount"], 0);
    EXPECT_EQ(doc["posture"]["criticalThreat"], false);
    EXPECT_EQ(doc["posture"]["networkIsolated"], false);
    EXPECT_FALSE(doc.contains("usbEvents"));
    // The tools cannot be started: the posture takes its fallbacks.
    EXPECT_EQ(doc["posture"]["wazuhServiceRunning"], false);
    EXPECT_EQ(doc["posture"]["windowsUpdateOk"], false);
    EXPECT_THAT(runner.calls(), ::testing::Not(IsEmpty())) << "the posture was measured";

    std::string long_body, encoded;
    for (int i = 0; i < 1000; ++i) {
        long_body += "\xd0\xb6";
        encoded += "%D0%B6";
    }
    write_file(data() / k_sync_url_file,
               portal().url("good", "/__test/status/404?body=" + encoded));
    const Run not_found = run();
    EXPECT_EQ(not_found.exit_code, 1);
    EXPECT_THAT(sync_lines(not_found),
                ElementsAre("WARN|portal_sync|background sync HTTP 404 body=" +
                            utf8_first_chars(long_body, 240)));
    EXPECT_EQ(utf8_first_chars(long_body, 240).size(), 480u);
}

TEST_F(BackgroundSync, AReplyBeyond32MiBIsAFailedSync) {
    const std::string url = portal().url("good", "/__test/large/33554433");
    enrol_with_url("dev-flooded", url);
    const Run r = run();
    EXPECT_EQ(r.exit_code, 1);
    const std::string error = "read body failed: error reading response body for url (" + url +
                              "): response body larger than 33554432 bytes";
    EXPECT_THAT(sync_lines(r), ElementsAre("ERROR|portal_sync|" + error,
                                           "ERROR|portal_sync|background sync: " + error));
}

// A stored sync URL with user information has the client send a Basic header
// of it; a portal that sends that header back, or the password in any
// spelling, in a failing reply has it blanked in the logged body.
TEST_F(BackgroundSync, TheStoredUrlsPasswordIsBlankedInWhatThePortalSendsBack) {
    const struct {
        std::string in_url, sent;
    } passwords[] = {
        {"pw-Sync-Secret9", "pw-Sync-Secret9"},
        {"pw%2FSync%3ASecret9", "pw/Sync:Secret9"},
    };
    for (const auto& password : passwords) {
        const std::string basic = "Basic " + base64_encode("svc:" + password.sent);
        const std::pair<std::string, std::string> bodies[] = {
            {"denied: " + basic, "denied: Basic c3ZjO[REDACTED]"},
            {"pw=" + password.sent, "pw=[REDACTED]"},
            {"pw=" + password.in_url, "pw=[REDACTED]"},
            {"{\"pw\":\"" + testing::json_escaped(password.sent, {}) + "\"}",
             "{\"pw\":\"[REDACTED]\"}"},
            {"pw=" + testing::percent_encoded(password.sent, true, testing::every_byte),
             "pw=[REDACTED]"},
            {"pw=" + encode_hex(password.sent, false), "pw=[REDACTED]"},
        };
        for (const auto& [body, logged] : bodies) {
            SCOPED_TRACE(password.sent + ": " + body);
            clear_registered_secrets();  // as in a process that has just started
            std::filesystem::remove_all(data());
            std::filesystem::create_directories(data());
            std::string url =
                portal().url("good", "/__test/status/401?body=" +
                                         testing::percent_encoded(body, true, testing::every_byte));
            url.insert(url.find("://") + 3, "svc:" + password.in_url + "@");
            enrol_with_url("dev-basic", url);
            const Run r = run();
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_THAT(sync_lines(r),
                        ElementsAre("WARN|portal_sync|background sync HTTP 401 body=" + logged));
        }
        // What the client sent is the header the rows echo.
        const auto requests = portal().requests();
        ASSERT_FALSE(requests.empty());
        const auto& headers = requests.back()["headers"];  // names and values in turn
        std::string authorization;
        for (std::size_t i = 0; i + 1 < headers.size(); i += 2) {
            if (headers[i].get<std::string>() == "Authorization")
                authorization = headers[i + 1].get<std::string>();
        }
        EXPECT_EQ(authorization, basic);
    }
    clear_registered_secrets();
}

// The reply's body and the URL are outside text in the log: a secret the portal
// echoes is blanked in what is finally written (the body is cut after that, so
// no part of a secret outlives the cut), its controls are written visibly, and
// the URL's user information is left out.
TEST_F(BackgroundSync, NoSecretOrControlOfTheReplyOrTheUrlReachesTheLog) {
    const std::string token = "mgr-TOKEN-0123456789abcdefgh";
    ASSERT_EQ(token.size(), 28u);
    register_secret(token);
    // Its Base64 holds "/", which JSON writers send as "\/".
    const std::string agent_secret =
        "S3cret/AgentKey\xFF\xFF\xFF\xFF"
        "Bytes-0123456789";
    register_secret(agent_secret);
    const std::string password = "pa\"ss\\w\xC3\xA4rd-0123";
    register_secret(password);
    const struct {
        std::string name, body, logged;
    } rows[] = {
        {"a secret across the cut", std::string(220, 'x') + token + std::string(100, 'y'),
         std::string(220, 'x') + "[REDACTED]" + std::string(10, 'y')},
        {"a carriage return inside the secret",
         "echo=" + token.substr(0, 9) + "\r" + token.substr(9) + ";", "echo=[REDACTED];"},
        {"terminal controls",
         "a\x1b]0;owned\x07"
         "b\x08"
         "c\x7f",
         "a\\u{1b}]0;owned\\u{7}b\\u{8}c\\u{7f}"},
        {"a Base64 secret JSON-escaped",
         R"({"secret":"UzNjcmV0L0FnZW50S2V5\/\/\/\/\/0J5dGVzLTAxMjM0NTY3ODk="})",
         R"({"secret":"[REDACTED]"})"},
        {"a password JSON-escaped", R"({"echo":"pa\"ss\\w\u00e4rd-0123"})",
         R"({"echo":"[REDACTED]"})"},
        {"a password percent-encoded", "p=pa%22ss%5cw%c3%a4rd-0123&n=1", "p=[REDACTED]&n=1"},
        {"a Basic header", "auth=Basic " + base64_encode("svc:" + agent_secret),
         "auth=Basic c3ZjO[REDACTED]"},
        {"a bearer header in Base64", "auth=" + base64_encode("Bearer " + token),
         "auth=QmVhcmVyI[REDACTED]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        enrol_with_url("dev-echo",
                       portal().url("good", "/__test/status/404?body=" +
                                                testing::percent_encoded(row.body, true,
                                                                         testing::every_byte)));
        const Run r = run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(sync_lines(r),
                    ElementsAre("WARN|portal_sync|background sync HTTP 404 body=" + row.logged));
    }

    // A URL that parses, and one that does not: its password holds "/".
    const std::pair<std::string, std::string> with_user[] = {
        {"https://svc:Secret9@127.0.0.1:1/api/agent/sync",
         "for url (https://127.0.0.1:1/api/agent/sync)"},
        {"https://svc:pw/Secret9@127.0.0.1:1/api/agent/sync",
         "): https://127.0.0.1:1/api/agent/sync"},
    };
    for (const auto& [url, logged] : with_user) {
        SCOPED_TRACE(url);
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        enrol_with_url("dev-user", url);
        const Run r = run();
        EXPECT_EQ(r.exit_code, 1);
        const auto lines = sync_lines(r);
        ASSERT_EQ(lines.size(), 2u);
        for (const auto& line : lines) {
            EXPECT_THAT(line, HasSubstr(logged));
            EXPECT_THAT(line, ::testing::Not(HasSubstr("Secret9")));
        }
    }
    clear_registered_secrets();
}

}  // namespace
}  // namespace orvexia
