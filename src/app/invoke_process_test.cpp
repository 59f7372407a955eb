// Runs the orvexia-invoke test driver as a real process: the real dispatcher,
// command table and Linux stand-ins, with no stand-in tools installed.
#include <gtest/gtest.h>

#include "core/json.h"
#include "desktop/autostart.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "portal/test_portal.h"
#include "testing/temp_dir.h"
#include "text/base64.h"

namespace orvexia {
namespace {

struct Invocation {
    int exit_code;
    std::string out, err;
};

Invocation invoke(const testing::TempDir& dir, const std::string& name, const std::string& args,
                  std::map<std::string, std::optional<std::string>> env = {},
                  std::vector<std::string> options = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    ProcessRequest r;
    r.args = std::move(options);
    r.args.push_back(name);
    r.args.push_back(args);
    r.timeout = limit;
    r.env_overrides = {{"LOCALAPPDATA", (dir / "lad").string()},
                       {"APPDATA", (dir / "roaming").string()},
                       {"TMPDIR", dir.path().string()},
                       {"ORVEXIA_STANDIN_TOOLS_DIR", std::nullopt},
                       {"ORVEXIA_STANDIN_SYSTEM_DRIVE", std::nullopt},
                       {"ORVEXIA_SKIP_AUTO_ELEVATE", std::nullopt},
                       {"ORVEXIA_EXTRA_TLS_ROOTS", std::nullopt},
                       {"ORVEXIA_PORTAL_SPKI_PINS", std::nullopt}};
    for (auto& [k, v] : env)
        r.env_overrides[k] = v;
    const auto exe = std::filesystem::path(std::getenv("ORVEXIA_TEST_BIN_DIR")) / "orvexia-invoke";
    const auto out = run_executable(exe, r);
    EXPECT_TRUE(out) << out.error();
    EXPECT_FALSE(out->timed_out) << name << " still ran after " << limit.count() << " ms";
    return {out->exit_code.value_or(-1), out->stdout_text, out->stderr_text};
}

TEST(OrvexiaInvoke, PrintsTheResolvedValueOrTheErrorText) {
    testing::TempDir dir;
    const auto usb = invoke(dir, "get_usb_status", "{}");
    EXPECT_EQ(usb.exit_code, 0);
    const auto status = OrderedJson::parse(usb.out);
    EXPECT_EQ(status.begin().key(), "policy_active");
    EXPECT_EQ(status["connected_storage_devices"], OrderedJson::array());

    const auto unknown = invoke(dir, "Get_Usb_Status", "{}");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, "Command Get_Usb_Status not found\n");

    const auto bad = invoke(dir, "set_usb_monitor_enabled", R"({"enabled":"true"})");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err,
              "invalid args `enabled` for command `set_usb_monitor_enabled`: invalid type: string "
              "\"true\", expected "
              "a boolean\n");
}

// The autostart pair round-trips through the file-backed registry, from one
// process to the next, as two starts of the agent would see it.
TEST(OrvexiaInvoke, AutostartRoundTripsThroughTheRegistryStore) {
    testing::TempDir dir;
    const auto answer = [&](const std::string& name, const std::string& args) {
        const auto r = invoke(dir, name, args);
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        return r.out;
    };
    EXPECT_EQ(answer("get_autostart_enabled", "{}"), "false\n");
    EXPECT_EQ(answer("set_autostart_enabled", R"({"enabled":true})"), "\"ok\"\n");
    EXPECT_EQ(answer("get_autostart_enabled", "{}"), "true\n");
    EXPECT_EQ(answer("get_autostart_start_in_tray", "{}"), "false\n");
    EXPECT_EQ(answer("set_autostart_start_in_tray", R"({"enabled":true})"), "\"ok\"\n");
    EXPECT_EQ(answer("get_autostart_start_in_tray", "{}"), "true\n");

    FixedKnownFolders folders{dir / "lad", dir.path()};
    FileRegistry store(standin_registry_store(folders));
    const auto exe = std::filesystem::canonical(
        std::filesystem::path(std::getenv("ORVEXIA_TEST_BIN_DIR")) / "orvexia-invoke");
    EXPECT_EQ(read_run_value(store), run_value_text(exe.string(), true));
    EXPECT_TRUE(startup_approved_enabled(store));

    EXPECT_EQ(answer("set_autostart_enabled", R"({"enabled":false})"), "\"ok\"\n");
    EXPECT_EQ(answer("get_autostart_enabled", "{}"), "false\n");
    EXPECT_EQ(read_run_value(store), std::nullopt);
    EXPECT_EQ(testing::read_file(dir / "lad" / "com.velmora.agent" / "autostart-user-enabled.txt"),
              "0");
}

TEST(OrvexiaInvoke, ElevationAndAnticheatCommandsOnTheStandIns) {
    testing::TempDir dir;
    const auto status = invoke(dir, "get_elevation_status", "{}");
    EXPECT_EQ(status.out, "{\"elevated\":false,\"bootSafeLaunch\":false}\n") << status.err;
    // The stand-in's prompt is always declined; the switch makes it unavailable.
    const auto declined = invoke(dir, "request_admin_relaunch", "{}");
    EXPECT_EQ(declined.exit_code, 1);
    EXPECT_EQ(declined.err,
              "ShellExecuteW runas failed (code 5); approve the administrator prompt or launch "
              "from an elevated "
              "shortcut\n");
    const auto skipped =
        invoke(dir, "request_admin_relaunch", "{}", {{"ORVEXIA_SKIP_AUTO_ELEVATE", "TRUE"}});
    EXPECT_EQ(skipped.err,
              "Administrator elevation is unavailable (anti-cheat coexistence or "
              "ORVEXIA_SKIP_AUTO_ELEVATE).\n");

    const auto none = invoke(dir, "get_anticheat_coexistence_status", "{}");
    EXPECT_EQ(
        none.out,
        "{\"kernelAnticheatPresent\":false,\"detectedProducts\":[],\"gentleModeActive\":false,"
        "\"usesDelayedLogonLauncher\":false}\n");
    EXPECT_EQ(invoke(dir, "stabilize_for_vanguard_reboot", "{}").out, "\"no_kernel_ac\"\n");

    // A system drive with the Vanguard driver on it.
    testing::write_file(dir / "c" / "Windows" / "System32" / "drivers" / "vgk.sys", "");
    const std::map<std::string, std::optional<std::string>> vanguard = {
        {"ORVEXIA_STANDIN_SYSTEM_DRIVE", (dir / "c").string()}};
    EXPECT_EQ(invoke(dir, "get_anticheat_coexistence_status", "{}", vanguard).out,
              "{\"kernelAnticheatPresent\":true,\"detectedProducts\":[\"Riot "
              "Vanguard\"],\"gentleModeActive\":true,"
              "\"usesDelayedLogonLauncher\":false}\n");
    const auto unelevated = invoke(dir, "stabilize_for_vanguard_reboot", "{}", vanguard);
    EXPECT_EQ(unelevated.exit_code, 1);
    EXPECT_EQ(unelevated.err,
              "Administrator rights are required. Close the app, open it again, and approve the "
              "UAC prompt.\n");
    EXPECT_EQ(invoke(dir, "request_admin_relaunch", "{}", vanguard).err,
              "Administrator elevation is unavailable (anti-cheat coexistence or "
              "ORVEXIA_SKIP_AUTO_ELEVATE).\n");
}

TEST(OrvexiaInvoke, PostureCommandsTakeTheirFailurePathWithoutTools) {
    testing::TempDir dir;
    const auto audit = invoke(dir, "run_vuln_audit", "{}");
    ASSERT_EQ(audit.exit_code, 0) << audit.err;
    const auto result = OrderedJson::parse(audit.out);
    EXPECT_FALSE(result["firewall"]["domain_enabled"].get<bool>());
    EXPECT_FALSE(result["antivirus_active"].get<bool>());
    EXPECT_FALSE(result["uac_enabled"].get<bool>());

    const auto snapshot = invoke(dir, "get_security_posture_snapshot", "{}");
    ASSERT_EQ(snapshot.exit_code, 0) << snapshot.err;
    EXPECT_FALSE(OrderedJson::parse(snapshot.out)["firewall_ok"].get<bool>());

    // No manager address configured: refused before anything changes.
    const auto isolate = invoke(dir, "isolate_network", R"({"state":true})");
    EXPECT_EQ(isolate.exit_code, 1);
    EXPECT_NE(isolate.err.find("isolation refused"), std::string::npos) << isolate.err;
}

TEST(OrvexiaInvoke, AppliesTheManagerConfigurationToARealAgentConfiguration) {
    testing::TempDir dir;
    const std::filesystem::path source = std::getenv("ORVEXIA_TEST_SOURCE_DIR");
    // The stand-in tool kit, with an installed, running WazuhSvc.
    const auto tools = dir / "tools";
    std::filesystem::create_directories(tools / "state");
    for (const char* tool : {"sc.exe", "net.exe"}) {
        std::filesystem::copy_file(source / "src/wazuh/testdata/toolkit" / tool, tools / tool);
    }
    testing::write_file(tools / "state" / "installed", "");
    testing::write_file(tools / "state" / "running", "");
    const auto agent = dir / "lad" / "orvexia-standin" / "Program Files (x86)" / "ossec-agent";
    std::filesystem::create_directories(agent);
    std::filesystem::copy_file(source / "src/wazuh/testdata/windows-agent-ossec.conf",
                               agent / "ossec.conf");

    const auto applied = invoke(
        dir, "apply_wazuh_manager_config",
        R"({"host":"10.0.0.5","port":1514,"wazuhAgentName":"PC-7","enrollmentPassword":"pw-123456"})",
        {{"ORVEXIA_STANDIN_TOOLS_DIR", tools.string()}});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_EQ(applied.out, "\"ok\"\n");
    const std::string conf = testing::read_file(agent / "ossec.conf");
    EXPECT_NE(conf.find("<address>10.0.0.5</address>"), std::string::npos);
    EXPECT_NE(conf.find("<agent_name>PC-7</agent_name>"), std::string::npos);
    EXPECT_NE(conf.find("\r\n"), std::string::npos);  // Windows line ends kept
    EXPECT_EQ(testing::read_file(agent / "authd.pass"), "pw-123456");
    // The service was restarted to take the configuration up.
    const std::string calls = testing::read_file(tools / "state" / "calls.log");
    EXPECT_NE(calls.find("net stop WazuhSvc"), std::string::npos) << calls;
    EXPECT_NE(calls.find("net start WazuhSvc"), std::string::npos) << calls;
}

TEST(OrvexiaInvoke, SignedGetReachesTheTestPortalAndAWrongPinIsRefused) {
    auto portal = testing::TestPortal::start(120);
    ASSERT_TRUE(portal) << portal.error();
    testing::TempDir dir;
    const std::string args = R"({"url":")" + (*portal)->url("good", "/api/agent/device") + R"("})";
    const std::string roots = (*portal)->ca_file().string();

    const auto reached = invoke(dir, "portal_http_get", args, {{"ORVEXIA_EXTRA_TLS_ROOTS", roots}});
    ASSERT_EQ(reached.exit_code, 0) << reached.err;
    // The result object itself, not a text holding it.
    const auto result = OrderedJson::parse(reached.out);
    ASSERT_TRUE(result.is_object()) << reached.out;
    EXPECT_EQ(result.begin().key(), "status");
    EXPECT_EQ(result["status"].get<int>(), 401);  // not enrolled: the portal refuses
    EXPECT_TRUE(result["body"].is_string());

    const auto pinned = invoke(dir, "portal_http_get", args,
                               {{"ORVEXIA_EXTRA_TLS_ROOTS", roots},
                                {"ORVEXIA_PORTAL_SPKI_PINS", (*portal)->pin("otherkey")}});
    EXPECT_EQ(pinned.exit_code, 1);
    EXPECT_NE(pinned.err.find("portal SPKI pin mismatch"), std::string::npos) << pinned.err;
    const std::string audit = testing::read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log");
    EXPECT_NE(audit.find("\tERROR\ttls_pin\t"), std::string::npos) << audit;
}

TEST(OrvexiaInvoke, EnrolsThenSyncsWithASignatureThePortalAccepts) {
    auto portal = testing::TestPortal::start(120);
    ASSERT_TRUE(portal) << portal.error();
    testing::TempDir dir;
    const std::map<std::string, std::optional<std::string>> env = {
        {"ORVEXIA_EXTRA_TLS_ROOTS", (*portal)->ca_file().string()}};
    const std::string base = (*portal)->url("good", "/api");

    const auto enrolled = invoke(
        dir, "enroll_agent",
        R"({"url":")" + base + R"(/agent/enroll","enrollmentToken":"ABC1234","hostname":"pc-7"})",
        env);
    ASSERT_EQ(enrolled.exit_code, 0) << enrolled.err;
    const auto result = Json::parse(enrolled.out);
    ASSERT_EQ(result["status"], 200) << result.dump();
    const auto issued = Json::parse(result["body"].get<std::string>());
    const std::string device_id = issued["deviceId"], secret = issued["agentSecret"];

    // What the page does with the answer: keep the secret, mirror the device id.
    ASSERT_EQ(invoke(dir, "store_portal_agent_secret", R"({"secretB64":")" + secret + R"("})", env)
                  .exit_code,
              0);
    ASSERT_EQ(invoke(dir, "mirror_portal_device_id", R"({"deviceId":")" + device_id + R"("})", env)
                  .exit_code,
              0);

    const auto synced =
        invoke(dir, "sync_agent",
               R"({"url":")" + base + R"(/agent/sync","deviceId":")" + device_id + R"("})", env);
    ASSERT_EQ(synced.exit_code, 0) << synced.err;
    EXPECT_EQ(Json::parse(synced.out)["status"], 200) << synced.out;
    const auto requests = (*portal)->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["signature"], "valid") << requests.back().dump();
    // The secret never reached the audit log.
    EXPECT_EQ(testing::read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log").find(secret),
              std::string::npos);
}

// The test driver starts as the agent's process entry does: the secrets stored
// on disk are registered first, so a command that logs one run in a process that
// never read it blanks it, as the window's would.
TEST(OrvexiaInvoke, StartsWithTheStoredSecretsRegistered) {
    testing::TempDir dir;
    const std::string token = "mgr-session-0123456789abcdefghij";
    const std::string secret = base64_encode("agent-secret-bytes-0123456789");
    ASSERT_EQ(
        invoke(dir, "store_manager_session_token", R"({"token":")" + token + R"("})").exit_code, 0);
    ASSERT_EQ(
        invoke(dir, "store_portal_agent_secret", R"({"secretB64":")" + secret + R"("})").exit_code,
        0);
    const auto status =
        invoke(dir, "set_app_status", R"({"status":")" + token + " " + secret + R"("})");
    EXPECT_EQ(status.exit_code, 0) << status.err;
    const std::string logged = "set_app_status raw=\"[REDACTED] [REDACTED]\" mapped=yellow\n";
    EXPECT_EQ(status.err, "[orvexia][tray] " + logged);
    EXPECT_EQ(testing::read_file(dir / "orvexia-panic.log"), "[tray] " + logged);
}

// Standard error is a log: whatever writes a line there, it goes out without a
// stored secret or a URL's user information (here the portal client's notice of
// its extra roots, which quotes the path as it is given).
TEST(OrvexiaInvoke, StandardErrorIsWrittenAsALog) {
    testing::TempDir dir;
    const std::string token = "mgr-session-0123456789abcdefghij";
    ASSERT_EQ(
        invoke(dir, "store_manager_session_token", R"({"token":")" + token + R"("})").exit_code, 0);
    const std::string roots = dir.path().string() + "/" + token + "/https://svc:Secret9@host/r.pem";
    const auto got = invoke(dir, "portal_http_get", R"({"url":"https://127.0.0.1:1/api/x"})",
                            {{"ORVEXIA_EXTRA_TLS_ROOTS", roots}});
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_NE(got.err.find("ORVEXIA_EXTRA_TLS_ROOTS=\"" + dir.path().string() +
                           "/[REDACTED]/https://host/r.pem\""),
              std::string::npos)
        << got.err;
    EXPECT_EQ(got.err.find(token), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("Secret9"), std::string::npos) << got.err;
}

TEST(OrvexiaInvoke, StatusDiagnosticUpdateCheckAndPdfSave) {
    testing::TempDir dir;
    const auto status = invoke(dir, "set_app_status", R"({"status":" RISK "})");
    EXPECT_EQ(status.out, "\"ok\"\n");
    EXPECT_EQ(status.err, "[orvexia][tray] set_app_status raw=\"RISK\" mapped=red\n");
    EXPECT_EQ(testing::read_file(dir / "orvexia-panic.log"),
              "[tray] set_app_status raw=\"RISK\" mapped=red\n");

    // No stand-in tools: every probe takes its fallback; the panic log is read.
    const auto diagnostic = invoke(dir, "export_system_diagnostic", "{}");
    ASSERT_EQ(diagnostic.exit_code, 0) << diagnostic.err;
    EXPECT_EQ(
        diagnostic.out,
        R"({"appVersion":"1.0.0","bootSafeMode":false,"autostartEnabled":false,"autostartDelayedTask":false,)"
        R"("kernelAnticheat":[],"wazuhServiceRunning":false,"wazuhServiceState":null,"scheduledTasks":[],)"
        R"("panicLogTail":["[tray] set_app_status raw=\"RISK\" mapped=red"]})"
        "\n");

    // The configured endpoint's host never resolves; a reachable one answers.
    const auto unreachable = invoke(dir, "check_for_app_update", "{}");
    EXPECT_EQ(unreachable.exit_code, 1);
    EXPECT_TRUE(unreachable.err.starts_with("update request failed for url (https://"))
        << unreachable.err;
    auto& portal = testing::TestPortal::shared();
    const std::map<std::string, std::optional<std::string>> roots = {
        {"ORVEXIA_EXTRA_TLS_ROOTS", portal.ca_file().string()}};
    const std::string newer =
        portal.url("good", "/__test/status/200?body=%7B%22version%22%3A%221.2.0%22%7D");
    const auto update =
        invoke(dir, "check_for_app_update", "{}", roots, {"--update-endpoint", newer});
    EXPECT_EQ(update.out, "{\"body\":null,\"date\":null,\"version\":\"1.2.0\"}\n") << update.err;
    const std::string same =
        portal.url("good", "/__test/status/200?body=%7B%22version%22%3A%221.0.0%22%7D");
    EXPECT_EQ(invoke(dir, "check_for_app_update", "{}", roots, {"--update-endpoint", same}).out,
              "null\n");
    const auto plain = invoke(dir, "check_for_app_update", "{}", roots,
                              {"--update-endpoint", "http://127.0.0.1:9/x"});
    EXPECT_EQ(plain.err, "update endpoint is not an https URL: \"http://127.0.0.1:9/x\"\n");

    // The PDF save writes only where the save dialog pointed.
    const auto target = dir / "signals.pdf";
    const std::string args = R"({"path":")" + target.string() + R"(","contentsB64":")" +
                             base64_encode("%PDF-1.7\nx\n") + R"("})";
    const auto refused = invoke(dir, "save_logs_pdf", args);
    EXPECT_EQ(refused.err, "file write refused: not a path chosen in the save dialog\n");
    const auto saved =
        invoke(dir, "save_logs_pdf", args, {}, {"--save-dialog-path", target.string()});
    EXPECT_EQ(saved.out, "null\n") << saved.err;
    EXPECT_EQ(testing::read_file(target), "%PDF-1.7\nx\n");
    EXPECT_EQ(invoke(dir, "save_logs_pdf", R"({"path":"","contentsB64":"  "})").err,
              "empty PDF payload\n");
}

// A same-user process can plant a link where the agent keeps a file, or in
// place of its data folder. No read follows one: the link's target is never
// passed off as the agent's own (a preference, ossec.conf, a credential), never
// written and never made the content of a new file. A write replaces a link in
// the agent's own folders as it would a missing file, so the command works.
TEST(OrvexiaInvoke, PlantedLinksAreNeitherReadNorWrittenThrough) {
    struct Step {
        std::string command, args;
        int exit_code;
        std::string out_or_err;
    };
    const struct {
        std::string name;
        std::string link;    // under lad/
        std::string target;  // under elsewhere/; a name ending in "/" is a folder
        std::string target_content;
        std::vector<Step> steps;
        bool replaced;  // a real file or folder stands where the link was
    } rows[] = {
        {"the start-in-tray preference",
         "com.velmora.agent/autostart-start-in-tray.txt",
         "flag.txt",
         "1",
         {{"get_autostart_start_in_tray", "{}", 0, "false\n"}},
         false},
        {"ossec.conf",
         "orvexia-standin/Program Files (x86)/ossec-agent/ossec.conf",
         "ossec.conf",
         "<ossec_config><client><server><address>10.0.0.1</address><port>1514</port></server></"
         "client>"
         "</ossec_config>",
         {{"apply_wazuh_manager_config", R"({"host":"10.0.0.9","port":1514})", 1,
           "Too many levels of symbolic links (os error 40)\n"}},
         false},
        {"the data folder",
         "com.velmora.agent",
         "folder/",
         "1",
         {{"get_autostart_start_in_tray", "{}", 0, "false\n"},
          {"read_manager_session_token", "{}", 0, "null\n"},
          {"store_manager_session_token", R"({"token":"tok"})", 0, "null\n"},
          {"read_manager_session_token", "{}", 0, "\"tok\"\n"}},
         true},
        {"the data-protection key",
         "Orvexia/data-protection.key",
         "key",
         std::string(32, 'k'),
         {{"store_portal_agent_secret", R"({"secretB64":"AAECAwQFBgcICQoLDA0ODw=="})", 0,
           "null\n"}},
         true},
        {"the stand-in registry",
         "orvexia-standin/registry/HKEY_CURRENT_USER.json",
         "notes.txt",
         "not a hive",
         {{"set_autostart_enabled", R"({"enabled":true})", 0, "\"ok\"\n"},
          {"get_autostart_enabled", "{}", 0, "true\n"}},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        const auto elsewhere = dir / "elsewhere";
        std::filesystem::path target = elsewhere / row.target;
        const bool folder = row.target.ends_with('/');
        if (folder) {
            // What the folder's readers would find there: preferences on, a token.
            target = elsewhere / "folder";
            testing::write_file(target / "autostart-start-in-tray.txt", row.target_content);
            testing::write_file(target / "portal-manager-token.bin", "planted");
        } else {
            testing::write_file(target, row.target_content);
        }
        const auto link = dir / "lad" / row.link;
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(target, link);

        for (const auto& step : row.steps) {
            const auto r = invoke(dir, step.command, step.args);
            EXPECT_EQ(r.exit_code, step.exit_code) << step.command << ": " << r.err;
            EXPECT_EQ(step.exit_code == 0 ? r.out : r.err, step.out_or_err) << step.command;
        }
        EXPECT_EQ(std::filesystem::is_symlink(link), !row.replaced);
        // The target is as it was, and nothing was added beside it.
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(elsewhere))
            files += entry.is_regular_file();
        EXPECT_EQ(files, folder ? 2u : 1u);
        EXPECT_EQ(testing::read_file(folder ? target / "autostart-start-in-tray.txt" : target),
                  row.target_content);
    }
}

// A pipe planted where the agent keeps a file it appends to or reads has nobody
// at its other end. Opening it must not wait for one: the command answers as it
// would without the file, where an open that waited would hold the process (and
// every thread behind the log's lock) for good.
TEST(OrvexiaInvoke, APlantedPipeHoldsNoCommand) {
    const struct {
        std::string pipe;  // under the test's folder, which is also the temporary folder
        std::string command, args;
        int exit_code;
        std::string out_or_err;
    } rows[] = {
        {"lad/Orvexia/logs/audit.log", "get_boot_safe_mode", "{}", 0, "false\n"},
        {"orvexia-panic.log", "set_app_status", R"({"status":"ok"})", 0, "\"ok\"\n"},
        {"lad/Orvexia/data-protection.key", "store_portal_agent_secret",
         R"({"secretB64":"AAECAwQFBgcICQoLDA0ODw=="})", 1, "CryptProtectData failed\n"},
        {"lad/orvexia-standin/registry/HKEY_CURRENT_USER.json", "get_autostart_enabled", "{}", 0,
         "false\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pipe);
        testing::TempDir dir;
        std::filesystem::create_directories((dir / row.pipe).parent_path());
        ASSERT_TRUE(testing::make_named_pipe(dir / row.pipe));
        const auto r = invoke(dir, row.command, row.args, {}, {}, std::chrono::seconds(20));
        EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
        EXPECT_EQ(row.exit_code == 0 ? r.out : r.err, row.out_or_err);
    }
    // The diagnostic reads the panic log's tail back: none from a pipe.
    testing::TempDir dir;
    ASSERT_TRUE(testing::make_named_pipe(dir / "orvexia-panic.log"));
    const auto diagnostic =
        invoke(dir, "export_system_diagnostic", "{}", {}, {}, std::chrono::seconds(20));
    EXPECT_EQ(diagnostic.exit_code, 0) << diagnostic.err;
    EXPECT_EQ(Json::parse(diagnostic.out)["panicLogTail"], Json::array());
}

}  // namespace
}  // namespace orvexia
