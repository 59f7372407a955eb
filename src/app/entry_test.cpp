#include "app/entry.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/stored_secrets.h"
#include "core/panic.h"
#include "core/secrets.h"
#include "core/worker.h"
#include "desktop/boot_safe.h"
#include "portal/credential_store.h"
#include "testing/temp_dir.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/quote.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::TempDir;

struct FakeAutostart final : AutostartService {
    bool preference_on = false;
    int syncs = 0;
    bool boot_safe_autostart_disabled() override { return boot_safe_mode() && !preference_on; }
    void boot_safe_autostart_sync() override { ++syncs; }
};

struct FakeRelay final : ElevationRelay {
    bool allowed = true;
    std::expected<void, std::string> result = std::unexpected(std::string("declined"));
    int relaunches = 0;
    bool auto_elevate_allowed() override { return allowed; }
    std::expected<void, std::string> relaunch_elevated() override {
        ++relaunches;
        return result;
    }
};

// The Wazuh agent installed under the program-files folder `pf`.
struct FixedProgramFiles final : ProgramFilesFolders {
    explicit FixedProgramFiles(std::filesystem::path pf) : pf(std::move(pf)) {}
    std::optional<std::filesystem::path> program_files_x86() const override { return std::nullopt; }
    std::optional<std::filesystem::path> program_files() const override { return pf; }
    std::filesystem::path pf;
};

class ProcessEntryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        set_boot_safe_mode(false);
        set_panic_hook(nullptr);
    }

    int start(std::vector<std::string> extra) {
        std::vector<std::string> args{"C:\\Orvexia\\orvexia.exe"};
        args.insert(args.end(), extra.begin(), extra.end());
        EntryServices services{
            .env = env,
            .console = console,
            .panic_log = panic_log,
            .audit_log = audit_log,
            .autostart = autostart,
            .elevation = relay,
            .run_background_sync =
                [this] {
                    ++background_syncs;
                    return 2;
                },
            .run_app =
                [this] {
                    ++app_runs;
                    return 0;
                },
            .err = err,
        };
        return process_entry(args, services);
    }

    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    ManualClock clock;
    PanicLog panic_log{folders};
    AuditLog audit_log{folders, clock};
    MapEnv env;
    RecordingConsole console;
    FakeAutostart autostart;
    FakeRelay relay;
    std::ostringstream err;
    int background_syncs = 0;
    int app_runs = 0;
};

TEST_F(ProcessEntryTest, OneShotModesAndTheRelayFollowTheArguments) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool preference_on;
        int exit_code, syncs, background, app, relaunches;
        bool boot_flag;
    } cases[] = {
        {"plain start, relay declined", {}, false, 0, 0, 0, 1, 1, false},
        {"boot-safe, autostart off: clean up and end", {"--boot-safe"}, false, 0, 1, 0, 0, 0, true},
        {"boot-safe, autostart on: normal start, no relay",
         {"--boot-safe"},
         true,
         0,
         0,
         0,
         1,
         0,
         true},
        {"boot-safe wins over background sync",
         {"--boot-safe", "--orvexia-background-sync"},
         false,
         0,
         1,
         0,
         0,
         0,
         true},
        {"boot-safe with autostart on, then the sync",
         {"--orvexia-background-sync", "--boot-safe"},
         true,
         2,
         0,
         1,
         0,
         0,
         true},
        {"background sync ends with its own code",
         {"--orvexia-background-sync"},
         false,
         2,
         0,
         1,
         0,
         0,
         false},
        {"the elevated copy never relays",
         {"--elevated-relay", "--minimized"},
         false,
         0,
         0,
         0,
         1,
         0,
         false},
        {"other letter case is not the flag", {"--Boot-Safe"}, false, 0, 0, 0, 1, 1, false},
        {"no equals forms", {"--boot-safe=1"}, false, 0, 0, 0, 1, 1, false},
        {"no single-dash forms", {"-boot-safe"}, false, 0, 0, 0, 1, 1, false},
    };
    for (const auto& c : cases) {
        set_boot_safe_mode(false);
        autostart = FakeAutostart{};
        autostart.preference_on = c.preference_on;
        relay = FakeRelay{};
        background_syncs = app_runs = 0;
        EXPECT_EQ(start(c.args), c.exit_code) << c.what;
        EXPECT_EQ(autostart.syncs, c.syncs) << c.what;
        EXPECT_EQ(background_syncs, c.background) << c.what;
        EXPECT_EQ(app_runs, c.app) << c.what;
        EXPECT_EQ(relay.relaunches, c.relaunches) << c.what;
        EXPECT_EQ(boot_safe_mode(), c.boot_flag) << c.what;
    }
}

TEST_F(ProcessEntryTest, AStartedRelayEndsTheProcessWithZero) {
    relay.result = {};
    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(relay.relaunches, 1);
    EXPECT_EQ(app_runs, 0);
    EXPECT_EQ(err.str(), "");
}

TEST_F(ProcessEntryTest, AFailedRelayIsReportedAndTheStartGoesOn) {
    relay.result = std::unexpected(std::string("ShellExecuteW runas failed (code 5); approve"));
    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(app_runs, 1);
    EXPECT_EQ(err.str(),
              "[orvexia] Administrator elevation: ShellExecuteW runas failed (code 5); approve\n");
}

TEST_F(ProcessEntryTest, NoRelayWhenNotAllowed) {
    relay.allowed = false;
    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(relay.relaunches, 0);
}

TEST_F(ProcessEntryTest, ConsoleSwitch) {
    const std::pair<const char*, int> cases[] = {
        {"True", 1}, {"1", 1}, {"1 ", 0}, {"yes", 0}, {"on", 0}};
    for (const auto& [value, attached] : cases) {
        console.attached = 0;
        env.set("ORVEXIA_ATTACH_CONSOLE", value);
        start({});
        EXPECT_EQ(console.attached, attached) << value;
    }
}

TEST_F(ProcessEntryTest, PanicsAfterStartReachBothLogsAndNotStandardError) {
    std::filesystem::create_directories(dir / "tmp");
    start({"--boot-safe"});  // ends at once; the hook stays installed
    ASSERT_FALSE(run_guarded([] { panic("boom"); }));
    const std::string panic_text = read_file(dir / "tmp" / k_panic_log_name);
    EXPECT_TRUE(panic_text.starts_with("panicked at src/app/entry_test.cpp:"));
    EXPECT_TRUE(panic_text.ends_with(":\nboom\n"));
    // The audit log was never initialised, but the panic line is there.
    const std::string audit = read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log");
    EXPECT_NE(audit.find("\tERROR\tpanic\tpanicked at src/app/entry_test.cpp:"), std::string::npos);
    EXPECT_TRUE(audit.ends_with(": boom\n"));
    EXPECT_EQ(err.str(), "");
}

// A new process has read none of the stored secrets when it first logs; the
// entry registers them first, so neither log of either mode holds one in any
// spelling.
TEST_F(ProcessEntryTest, StoredSecretsAreBlankedInBothLogsFromTheStart) {
    std::filesystem::create_directories(dir / "tmp");
    const auto protector = make_data_protector(dir / "keys" / "user.key");
    const std::string agent_secret = "\xFB\xFF\xBE-agent-secret\xFE";
    ASSERT_TRUE(store_portal_agent_secret(
        folders, *protector, encode_base64(agent_secret, Base64Alphabet::standard, true)));
    ASSERT_TRUE(store_manager_session_token(folders, *protector, "manager-token-0123"));
    const FixedProgramFiles program_files{dir / "pf"};
    testing::write_file(dir / "pf" / "ossec-agent" / "ossec.conf", "<ossec_config/>\n");
    testing::write_file(dir / "pf" / "ossec-agent" / "authd.pass", "enrol-pass-4711\r\n");
    // The client sends the URL's password percent-decoded.
    testing::write_file(dir / "lad" / "com.velmora.agent" / k_sync_url_file,
                        "https://svc:sync%2Fpass-0815@portal.example/api/agent/sync\n");

    std::vector<std::string> spellings;
    for (const std::string& secret :
         {agent_secret, std::string("manager-token-0123"), std::string("enrol-pass-4711"),
          std::string("sync/pass-0815")}) {
        spellings.insert(spellings.end(),
                         {secret, encode_base64(secret, Base64Alphabet::standard, true),
                          encode_base64(secret, Base64Alphabet::standard, false),
                          encode_base64(secret, Base64Alphabet::url_safe, true),
                          encode_base64(secret, Base64Alphabet::url_safe, false),
                          encode_hex(secret, false), encode_hex(secret, true)});
    }
    const auto log_every_spelling = [&] {
        EXPECT_TRUE(audit_log.init());
        for (const auto& spelling : spellings) {
            audit_log.append("ERROR", "portal_sync", "sent <" + spelling + ">");
            panic_log.append("sent <" + spelling + ">");
        }
        return 0;
    };
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"orvexia.exe"},
          std::vector<std::string>{"orvexia.exe", "--orvexia-background-sync"}}) {
        clear_registered_secrets();  // as in a process that has just started
        std::filesystem::remove(dir / "tmp" / k_panic_log_name);
        std::filesystem::remove(dir / "lad" / "Orvexia" / "logs" / "audit.log");
        relay.allowed = false;
        EntryServices services{
            .env = env,
            .console = console,
            .panic_log = panic_log,
            .audit_log = audit_log,
            .autostart = autostart,
            .elevation = relay,
            .run_background_sync = log_every_spelling,
            .run_app = log_every_spelling,
            .err = err,
            .register_stored_secrets =
                [&] { register_stored_secrets(folders, *protector, program_files); },
        };
        EXPECT_EQ(process_entry(mode, services), 0);
        const std::string audit = read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log");
        const std::string panics = read_file(dir / "tmp" / k_panic_log_name);
        for (const auto& spelling : spellings) {
            EXPECT_EQ(audit.find(spelling), std::string::npos) << debug_quote(spelling);
            EXPECT_EQ(panics.find(spelling), std::string::npos) << debug_quote(spelling);
        }
        std::size_t blanked = 0;
        for (std::size_t at = panics.find("sent <[REDACTED]>\n"); at != std::string::npos;
             at = panics.find("sent <[REDACTED]>\n", at + 1))
            ++blanked;
        EXPECT_EQ(blanked, spellings.size()) << mode.back();
    }
    clear_registered_secrets();
}

}  // namespace
}  // namespace orvexia
