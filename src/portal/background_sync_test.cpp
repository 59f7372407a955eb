// The windowless background mode as a real process (the probe executable makes
// the same call as the agent's entry), against the live portal, with no display
// and no stand-in tools: exit codes, audit lines and what the portal received.
#include "portal/background_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process_runner.h"
#include "portal/portal_command_fixture.h"

namespace orvexia {
namespace {

using orvexia::testing::read_file;
using orvexia::testing::recorded_body;
using orvexia::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::filesystem::path probe() {
    const char* dir = std::getenv("ORVEXIA_TEST_BIN_DIR");
    return std::filesystem::path(dir ? dir : "build/bin") / "orvexia-background-sync-probe";
}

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
    std::filesystem::path lad() const { return tmp / "lad"; }
    std::filesystem::path data() const { return lad() / "com.velmora.agent"; }

    Run run(std::map<std::string, std::optional<std::string>> env_changes = {}) {
        ProcessRequest r;
        r.args = {"--orvexia-background-sync"};
        r.timeout = std::chrono::seconds(30);
        r.env_overrides = {{"LOCALAPPDATA", lad().string()},
                           {"TMPDIR", (tmp / "temp").string()},
                           {"ORVEXIA_EXTRA_TLS_ROOTS", portal().ca_file().string()},
                           {"ORVEXIA_PORTAL_SPKI_PINS", std::nullopt},
                           {"ORVEXIA_STANDIN_TOOLS_DIR", std::nullopt},
                           {"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt}};
        for (auto& [k, v] : env_changes)
            r.env_overrides[k] = v;
        std::filesystem::create_directories(tmp / "temp");
        const std::filesystem::path log = lad() / "Orvexia" / "logs" / "audit.log";
        std::filesystem::remove(log);
        auto out = run_executable(probe(), r);
        EXPECT_TRUE(out.has_value()) << out.error();
        Run result{out ? out->exit_code.value_or(-1) : -1, out ? out->stderr_text : "", {}};
        if (std::filesystem::exists(log)) {
            std::istringstream lines(read_file(log));
            for (std::string line; std::getline(lines, line);) {
                const auto t1 = line.find('\t');
                const auto t2 = line.find('\t', t1 + 1);
                const auto t3 = line.find('\t', t2 + 1);
                result.audit.push_back(line.substr(t1 + 1, t2 - t1 - 1) + "|" +
                                       line.substr(t2 + 1, t3 - t2 - 1) + "|" +
                                       line.substr(t3 + 1));
            }
        }
        return result;
    }
    // The lines after the audit log's own first line and the mode's lifecycle line.
    static std::vector<std::string> sync_lines(const Run& run) {
        std::vector<std::string> out;
        for (const auto& line : run.audit) {
            if (line.find("|portal_sync|") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }
    // Credentials as the windowed agent leaves them for the background run.
    void enrol_profile(const std::string& device_id) {
        portal().add_device(device_id, testing::k_fixture_secret_b64);
        const FixedKnownFolders child_folders{lad(), tmp / "temp"};
        auto key = user_data_protection_key_file(child_folders);
        ASSERT_TRUE(key.has_value());
        const std::unique_ptr<DataProtector> child_protector_owner = make_data_protector(*key);
        const DataProtector& child_protector = *child_protector_owner;
        ASSERT_TRUE(store_portal_agent_secret(child_folders, child_protector,
                                              testing::k_fixture_secret_b64));
        write_file(data() / k_device_id_file, device_id + "\n");
    }
};

const char* k_lifecycle =
    "INFO|lifecycle|background_portal_posture_sync (--orvexia-background-sync)";

TEST_F(BackgroundSync, SkipsWithoutEnrolmentOrUrl) {
    const std::size_t before = portal().requests().size();
    const struct {
        std::string name;
        std::optional<std::string> id_file, url_file;
        std::vector<std::string> lines;
    } rows[] = {
        {"never enrolled",
         std::nullopt,
         std::nullopt,
         {"WARN|portal_sync|background sync skipped: no portal-device-id.txt (device not enrolled "
          "on this profile)"}},
        {"id file of white space",
         " \n\t",
         "https://127.0.0.1:1/x",
         {"WARN|portal_sync|background sync skipped: empty portal device id"}},
        {"id file not UTF-8",
         "dev-\xff",
         "https://127.0.0.1:1/x",
         {"WARN|portal_sync|background sync skipped: no portal-device-id.txt (device not enrolled "
          "on this profile)"}},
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
         "WARN|portal_sync|background sync skipped: no portal-device-id.txt (device not enrolled "
         "on this profile)"},
        {k_sync_url_file, "elsewhere-url",
         "WARN|portal_sync|background sync skipped: no portal-agent-sync-url.txt \xe2\x80\x94 "
         "open the app once after update to refresh"},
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
    enrol_profile("dev-background");
    const std::string url = marked("good", "/api/agent/sync");
    write_file(data() / k_sync_url_file, "  " + url + "\n");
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
    // The tools are absent: the posture takes its fallbacks.
    EXPECT_EQ(doc["posture"]["wazuhServiceRunning"], false);
    EXPECT_EQ(doc["posture"]["windowsUpdateOk"], false);

    write_file(data() / k_sync_url_file, portal().url("good", "/__test/status/204"));
    const Run no_content = run();
    EXPECT_EQ(no_content.exit_code, 0);
    EXPECT_THAT(sync_lines(no_content),
                ElementsAre("INFO|portal_sync|background sync ok HTTP 204"));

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

TEST_F(BackgroundSync, FailedSyncWritesBothErrorLines) {
    enrol_profile("dev-offline");
    write_file(data() / k_sync_url_file, "https://127.0.0.1:1/api/agent/sync");
    const Run r = run();
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = sync_lines(r);
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "ERROR|portal_sync|";
    const std::string error = lines[0].substr(prefix.size());
    EXPECT_THAT(error, ::testing::StartsWith("request failed: error sending request for url"));
    EXPECT_EQ(lines[1], prefix + "background sync: " + error);
}

TEST_F(BackgroundSync, AReplyBeyond32MiBIsAFailedSync) {
    enrol_profile("dev-flooded");
    const std::string url = portal().url("good", "/__test/large/33554433");
    write_file(data() / k_sync_url_file, url);
    const Run r = run();
    EXPECT_EQ(r.exit_code, 1);
    const std::string error = "read body failed: error reading response body for url (" + url +
                              "): response body larger than 33554432 bytes";
    EXPECT_THAT(sync_lines(r), ElementsAre("ERROR|portal_sync|" + error,
                                           "ERROR|portal_sync|background sync: " + error));
}

TEST_F(BackgroundSync, NoLocalAppDataFolderEndsWithTwo) {
    const Run r = run(
        {{"LOCALAPPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_THAT(r.err, HasSubstr("[orvexia] audit_file_log init failed: "));
    EXPECT_THAT(r.err, HasSubstr("[orvexia] background sync: LOCALAPPDATA missing\n"));
    EXPECT_THAT(r.audit, IsEmpty());
}

}  // namespace
}  // namespace orvexia
