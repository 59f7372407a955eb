#include "app/entry.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/boot_safe.h"
#include "core/panic.h"
#include "core/worker.h"
#include "testing/temp_dir.h"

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
            .run_background_sync = [this] { ++background_syncs; return 2; },
            .run_app = [this] { ++app_runs; return 0; },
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
        {"boot-safe, autostart on: normal start, no relay", {"--boot-safe"}, true, 0, 0, 0, 1, 0, true},
        {"boot-safe wins over background sync", {"--boot-safe", "--orvexia-background-sync"}, false, 0,
         1, 0, 0, 0, true},
        {"boot-safe with autostart on, then the sync", {"--orvexia-background-sync", "--boot-safe"},
         true, 2, 0, 1, 0, 0, true},
        {"background sync ends with its own code", {"--orvexia-background-sync"}, false, 2, 0, 1, 0, 0,
         false},
        {"the elevated copy never relays", {"--elevated-relay", "--minimized"}, false, 0, 0, 0, 1, 0,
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
    EXPECT_EQ(err.str(), "[orvexia] Administrator elevation: ShellExecuteW runas failed (code 5); approve\n");
}

TEST_F(ProcessEntryTest, NoRelayWhenNotAllowed) {
    relay.allowed = false;
    EXPECT_EQ(start({}), 0);
    EXPECT_EQ(relay.relaunches, 0);
}

TEST_F(ProcessEntryTest, ConsoleSwitch) {
    const std::pair<const char*, int> cases[] = {{"True", 1}, {"1", 1}, {"1 ", 0}, {"yes", 0}, {"on", 0}};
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

}  // namespace
}  // namespace orvexia
