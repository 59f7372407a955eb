/*
 * Exercises the delay table, the argument formatting and the whole setup sequence with fakes and a
 * manual clock. The fixture's services() builds a service set whose callbacks note their names in
 * calls and threads, while worker bodies run on real threads only if real_threads is set. In the
 * schedule test those workers sleep on the manual clock and store their wake time in ran_at under
 * a mutex, and run_schedule moves time forward once they have settled. The other setup tests drop
 * the bodies and look at recorded calls, output and log files.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>

#include "core/worker.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;
using testing::read_file;

// The rows cover the four combinations of the two flags. In the second, b is 120, so USB is 120 +
// 45 = 165, the watchdog 120 + 225 = 345 and the update check 120 + 15 = 135.
TEST(StartupDelays, FollowTheStartKind) {
    const struct {
        bool boot, ac;
        StartupDelays delays;
    } cases[] = {
        {false, false, {5s, 90s, 90s, 60s}},
        {false, true, {5s, 165s, 345s, 135s}},
        {true, false, {45s, 180s, 180s, 390s}},
        {true, true, {45s, 255s, 435s, 465s}},
    };
    // The two flags are printed on failure, so 01 names the normal start with anti-cheat.
    for (const auto& c : cases)
        EXPECT_EQ(startup_delays(c.boot, c.ac), c.delays) << c.boot << c.ac;
}

TEST(FormatBootArgv, EscapesLikeTheJournalExpects) {
    EXPECT_EQ(format_boot_argv({}), "[]");
    EXPECT_EQ(format_boot_argv({"C:\\Orvexia\\a.exe", "--boot-safe"}),
              R"(["C:\\Orvexia\\a.exe", "--boot-safe"])");
    EXPECT_EQ(format_boot_argv({std::string("q\"t\tr\rn\n0\0e\x1b", 12)}),
              R"(["q\"t\tr\rn\n0\0e\u{1b}"])");
    // The two bytes form one UTF-8 letter; it passes through unchanged, and so does the single
    // quote.
    EXPECT_EQ(format_boot_argv({"\xD0\x91'"}), "[\"\xD0\x91'\"]");
}

struct FakeAutostartService final : AutostartService {
    // Points at the fixture's list once services() has run, so these calls are ordered together
    // with the lambda callbacks. It is null before that, so sync must not be called earlier.
    std::vector<std::string>* calls = nullptr;
    bool boot_safe_autostart_disabled() override { return false; }
    void boot_safe_autostart_sync() override { calls->push_back("boot_safe_autostart_sync"); }
};

struct FakeRegistration final : AutostartRegistration {
    // A boot-safe start with this set to false closes the gate, which keeps both Wazuh threads
    // from starting.
    bool registered = true;
    std::expected<std::string, std::string> current_exe_path() const override {
        return "/opt/orvexia";
    }
    bool autostart_registered(const std::string&) const override { return registered; }
};

struct RecordingWindow final : MainWindow {
    // Holds operation names in call order; set_always_on_top drops its argument here because setup
    // is only expected to hide the window.
    std::vector<std::string> ops;
    std::expected<void, std::string> op(std::string name) {
        ops.push_back(std::move(name));
        return {};
    }
    std::expected<void, std::string> show() override { return op("show"); }
    std::expected<void, std::string> hide() override { return op("hide"); }
    std::expected<void, std::string> minimize() override { return op("minimize"); }
    std::expected<void, std::string> unminimize() override { return op("unminimize"); }
    std::expected<void, std::string> set_always_on_top(bool) override { return op("on_top"); }
    std::expected<void, std::string> set_focus() override { return op("focus"); }
};

// A tray that accepts whatever it is given, so the tests depend on when a build succeeds and not
// on what the icon shows.
struct FakeTray final : TrayIcon {
    std::expected<void, std::string> set_picture(const RgbaImage&) override { return {}; }
    std::expected<void, std::string> set_tooltip(const std::string&) override { return {}; }
};

class SetupTest : public ::testing::Test {
  protected:
    // services() changes the process-wide mode, so it is reset here to keep one test's start kind
    // out of the next.
    void TearDown() override { set_boot_safe_mode(false); }

    // Builds the services for one start. The result refers to fixture members and its lambdas
    // capture this, so it must not outlive the fixture.
    SetupServices services(std::vector<std::string> extra) {
        std::vector<std::string> args{"/opt/orvexia"};
        args.insert(args.end(), extra.begin(), extra.end());
        // setup_app reads --boot-safe from the arguments but takes the skip flag from the
        // process-wide mode, so the two must agree before it runs.
        set_boot_safe_mode(std::find(args.begin(), args.end(), "--boot-safe") != args.end());
        autostart.calls = &calls;
        // One manual clock serves as both clock and scheduler, so a single advance moves sleeping
        // workers and pending timers together.
        SetupServices s{
            .args = args,
            .pid = 4242,
            .clock = clock,
            .scheduler = clock,
            .panic_log = panic_log,
            .audit = audit,
            .err = err,
            .env = env,
            .main_window = &window,
            .autostart = autostart,
            .autostart_registration = registration,
            .disable_framework_autostart =
                [this] { calls.push_back("disable_framework_autostart"); },
            .sync_autostart_on_setup = [this] { calls.push_back("sync_autostart_on_setup"); },
            .remove_legacy_posture_logon_task =
                [this] { calls.push_back("remove_legacy_logon_task"); },
            .start_delayed_main_window =
                [this](MainWindow&) { calls.push_back("delayed_main_window"); },
            .build_tray_menu = [this]() -> TrayResult {
                ++tray_builds;
                // The count is raised first, so tray_failures is the number of builds that fail:
                // with 2, builds 1 and 2 fail and build 3 gives an icon.
                if (tray_builds <= tray_failures)
                    return std::unexpected(std::string("no status notifier"));
                return std::make_unique<FakeTray>();
            },
            .kernel_anticheat_installed = [this] { return anticheat; },
            .resolve_wazuh_installer = [] { return std::filesystem::path("/res/wazuh-agent.msi"); },
            .spawn_thread =
                [this](const std::string& name, std::function<void()> body) {
                    // Names are noted on the calling thread, so threads and calls show the order
                    // of starting and need no lock.
                    threads.push_back(name);
                    calls.push_back("thread " + name);
                    // Otherwise the body is dropped, and the test needs no waiting for background
                    // work.
                    if (real_threads)
                        spawn_detached(name, std::move(body));
                },
            .workers = {},
        };
        // Each worker waits its delay on the manual clock, then notes when it ran.
        s.workers.apply_kernel_ac_boot_profile = [this] { ran("kernel_ac", 0s); };
        s.workers.wazuh_boot_check = [this](auto installer, seconds delay, bool skip) {
            EXPECT_EQ(installer.value(), "/res/wazuh-agent.msi");
            // The skip flag was taken during setup; this compares it with the mode, which stays
            // unchanged until the case is over.
            EXPECT_EQ(skip, boot_safe_mode());
            // Blocks the worker's real thread until the test moves the manual clock far enough, so
            // the time noted next is the wake time.
            clock.sleep_for(delay);
            ran("wazuh_boot_check", delay);
        };
        s.workers.wazuh_service_starter = [this](seconds delay, auto keep_running) {
            // The watchdog has to receive a live flag that is already true, or it would be told to
            // stop before its first pass.
            EXPECT_TRUE(keep_running->load());
            clock.sleep_for(delay);
            ran("wazuh_watchdog", delay);
        };
        s.workers.delayed_usb_monitor_start = [this](UsbHandles usb, seconds delay) {
            // Checks that the four handles arrived non-null, which shows that setup filled them
            // from the shared state.
            EXPECT_TRUE(usb.monitor_enabled && usb.baseline && usb.events && usb.status);
            clock.sleep_for(delay);
            ran("usb_monitor", delay);
        };
        s.workers.startup_update_check = [this](seconds delay) {
            // Uses a timer instead of a sleep, so this worker has no thread and does not count
            // among the clock's sleepers.
            clock.after(delay, [this, delay] { ran("update_check", delay); });
        };
        return s;
    }

    // Stores the clock's time rather than the delay passed in, so a worker that ignored its delay
    // would be caught. The lock is needed because workers call this from their own threads.
    void ran(const std::string& name, seconds) {
        std::lock_guard lock(mutex);
        ran_at[name] = std::chrono::duration_cast<seconds>(clock.elapsed());
    }

    // Drives the manual clock through the schedule. Time moves only when every
    // worker thread that has not run yet is asleep on the clock, so a thread that
    // starts late never sees time that already passed.
    std::map<std::string, seconds> run_schedule(const std::map<std::string, seconds>& expected) {
        // A full schedule has 5 entries, so 3 workers sleep. Without the Wazuh workers there are 3
        // entries and just the USB monitor sleeps. The map must hold both excluded names, or the
        // unsigned subtraction gives a wrong count.
        const std::size_t sleeping_workers =
            expected.size() - 2;  // all but kernel_ac and update_check
        // Takes the mutex itself, so it must not be called with the mutex held. A worker counts
        // either as asleep or as done: after the 5 s boot check in the first case, 2 sleepers + 1
        // done = 3.
        const auto settled = [&] {
            std::lock_guard lock(mutex);
            const std::size_t done =
                ran_at.size() - ran_at.count("kernel_ac") - ran_at.count("update_check");
            // The kernel_ac worker does not sleep, so its entry is required separately; otherwise
            // time could move before its thread ran and its 0 s would be wrong.
            return ran_at.count("kernel_ac") == 1 && clock.sleepers() + done == sleeping_workers;
        };
        // Both loops are bounded, so a worker that does not turn up gives an incomplete map and a
        // failed comparison instead of a hang.
        for (int step = 0; step < 20; ++step) {
            for (int i = 0; i < 5000 && !settled(); ++i)
                std::this_thread::sleep_for(1ms);
            {
                // This lock ends with its block, before the clock moves. Advancing can run the
                // update timer on this thread, and that calls ran(), which takes the same mutex.
                std::lock_guard lock(mutex);
                if (ran_at.size() == expected.size())
                    return ran_at;
            }
            // A false result ends the loop, and what has run so far is returned for the
            // comparison.
            if (!clock.advance_to_next())
                break;
        }
        std::lock_guard lock(mutex);
        return ran_at;
    }

    testing::TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    // This start value is the unix_s that the boot record test expects. The clock is declared
    // before audit and state because both receive it when they are constructed.
    ManualClock clock{SystemTime{} + 1'765'000'000s};
    PanicLog panic_log{folders};
    AuditLog audit{folders, clock};
    std::ostringstream err;
    MapEnv env;
    RecordingWindow window;
    FakeAutostartService autostart;
    FakeRegistration registration;
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
    std::vector<std::string> calls;
    int tray_builds = 0, tray_failures = 0;
    bool anticheat = false;
    bool real_threads = false;  // only the schedule test runs the workers
    std::vector<std::string> threads;
    std::mutex mutex;
    std::map<std::string, seconds> ran_at;
};

// Covers the start kinds end to end, from arguments to wake times. In the third case b is 45 + 90
// = 135, so the update check runs at 135 + 255 = 390 s.
TEST_F(SetupTest, RunsTheWholeScheduleForEachStartKind) {
    const struct {
        std::vector<std::string> args;
        bool ac, registered;
        std::map<std::string, seconds> expected;
    } cases[] = {
        {{},
         false,
         true,
         {{"kernel_ac", 0s},
          {"wazuh_boot_check", 5s},
          {"usb_monitor", 90s},
          {"wazuh_watchdog", 90s},
          {"update_check", 60s}}},
        {{},
         true,
         true,
         {{"kernel_ac", 0s},
          {"wazuh_boot_check", 5s},
          {"usb_monitor", 165s},
          {"wazuh_watchdog", 345s},
          {"update_check", 135s}}},
        {{"--boot-safe", "--minimized"},
         false,
         true,
         {{"kernel_ac", 0s},
          {"wazuh_boot_check", 45s},
          {"usb_monitor", 180s},
          {"wazuh_watchdog", 180s},
          {"update_check", 390s}}},
        {{"--boot-safe"},
         true,
         true,
         {{"kernel_ac", 0s},
          {"wazuh_boot_check", 45s},
          {"usb_monitor", 255s},
          {"wazuh_watchdog", 435s},
          {"update_check", 465s}}},
        // Started by another copy's Run value: no Wazuh workers, the USB monitor still starts.
        {{"--boot-safe"},
         false,
         false,
         {{"kernel_ac", 0s}, {"usb_monitor", 180s}, {"update_check", 390s}}},
        // --minimized alone is a normal start.
        {{"--minimized"},
         false,
         true,
         {{"kernel_ac", 0s},
          {"wazuh_boot_check", 5s},
          {"usb_monitor", 90s},
          {"wazuh_watchdog", 90s},
          {"update_check", 60s}}},
    };
    real_threads = true;
    for (const auto& c : cases) {
        SetupTest::TearDown();
        {
            // Entries left from the previous case would count as finished workers and let time
            // move too early.
            std::lock_guard lock(mutex);
            ran_at.clear();
        }
        anticheat = c.ac;
        registration.registered = c.registered;
        clock.advance(1000s);  // a fresh origin for this case
        // ran_at holds time since the clock was made, so the origin is taken after the advance and
        // before setup, then subtracted to compare plain delays.
        const auto origin = std::chrono::duration_cast<seconds>(clock.elapsed());
        auto s = services(c.args);
        setup_app(s, state);
        auto got = run_schedule(c.expected);
        for (auto& [name, at] : got)
            at -= origin;
        EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.args);
    }
    std::this_thread::sleep_for(20ms);  // let the last workers return before the fixture goes
}

// Runs setup twice on the same state with the registration flipped. The USB monitor and the boot
// profile start both times, and the two Wazuh threads appear only in the second run.
TEST_F(SetupTest, StartsTheWazuhThreadsOnlyWhenTheGateAllows) {
    registration.registered = false;
    auto s = services({"--boot-safe"});
    setup_app(s, state);
    EXPECT_EQ(threads, (std::vector<std::string>{"kernel-ac-boot", "usb-monitor"}));
    // The list belongs to the fixture and keeps growing, so the first run's names are removed
    // before the second.
    threads.clear();
    registration.registered = true;
    auto t = services({"--boot-safe"});
    setup_app(t, state);
    EXPECT_EQ(threads, (std::vector<std::string>{"kernel-ac-boot", "wazuh-boot", "wazuh-watchdog",
                                                 "usb-monitor"}));
}

TEST_F(SetupTest, WritesTheBootRecordFirst) {
    // The audit log is opened before setup, which writes its boot line as one of its first steps.
    ASSERT_TRUE(audit.init());
    auto s = services({"--boot-safe", "--minimized"});
    setup_app(s, state);
    EXPECT_TRUE(
        read_file(dir / k_panic_log_name)
            .starts_with(
                R"([boot] unix_s=1765000000 pid=4242 argv=["/opt/orvexia", "--boot-safe", "--minimized"])"
                "\n"));
    // The audit line is searched for anywhere in the file, while the panic log check above
    // requires its record to be the very first line.
    EXPECT_NE(read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log")
                  .find("\tINFO\tlifecycle\tboot unix_s=1765000000 pid=4242\n"),
              std::string::npos);
}

// Covers hide, delayed show and no action. The last block shows that --minimized without
// --boot-safe touches neither the window nor the delayed start.
TEST_F(SetupTest, BootSafeWindowRule) {
    {
        auto s = services({"--boot-safe", "--minimized"});
        setup_app(s, state);
        EXPECT_EQ(window.ops, std::vector<std::string>{"hide"});
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "delayed_main_window"), 0);
    }
    // The recorded lists outlive the inner blocks, so they are emptied for the next start kind.
    window.ops.clear();
    calls.clear();
    {
        auto s = services({"--boot-safe"});
        setup_app(s, state);
        EXPECT_TRUE(window.ops.empty());
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "delayed_main_window"), 1);
    }
    window.ops.clear();
    calls.clear();
    {
        auto s = services({"--minimized"});
        setup_app(s, state);
        EXPECT_TRUE(window.ops.empty());
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "delayed_main_window"), 0);
    }
}

TEST_F(SetupTest, CleansUpAutostartInOrder) {
    auto s = services({});
    setup_app(s, state);
    // The boot profile's thread starts between the two autostart passes.
    const std::vector<std::string> autostart_steps(calls.begin(), calls.begin() + 5);
    // The thread entry marks when the start was requested, not when its body ran, so the order is
    // the same on each run.
    EXPECT_EQ(autostart_steps,
              (std::vector<std::string>{"disable_framework_autostart", "boot_safe_autostart_sync",
                                        "thread kernel-ac-boot", "sync_autostart_on_setup",
                                        "remove_legacy_logon_task"}));
}

// Setup makes build 1; the retries at 2 s and 4 s make builds 2 and 3, and the third succeeds.
TEST_F(SetupTest, StoresTheTrayOrRetriesOnTheDocumentedWaits) {
    tray_failures = 2;
    auto s = services({});
    setup_app(s, state);
    EXPECT_EQ(err.str().find("[orvexia] System tray unavailable (retrying): no status notifier\n"),
              0u);
    // The lock is a temporary that ends with this statement, so the retry can take the slot when
    // the clock moves.
    EXPECT_FALSE(**state->tray.lock());
    clock.advance(1999ms);
    EXPECT_EQ(tray_builds, 1);
    clock.advance(1ms);  // attempt 1 at 2 s fails
    EXPECT_EQ(tray_builds, 2);
    clock.advance(2s);  // attempt 2 at 4 s succeeds
    EXPECT_EQ(tray_builds, 3);
    EXPECT_TRUE(**state->tray.lock());
    // A stored icon ends the retries: a further minute brings no build.
    clock.advance(60s);
    EXPECT_EQ(tray_builds, 3);
    const std::string journal = read_file(dir / k_panic_log_name);
    EXPECT_NE(journal.find("[tray] build failed during setup; will retry: no status notifier\n"),
              std::string::npos);
    EXPECT_NE(journal.find("[tray] retry attempt 1 failed: no status notifier\n"),
              std::string::npos);
    EXPECT_NE(journal.find("[tray] retry succeeded on attempt 2\n"), std::string::npos);
}

// One build during setup and 8 retries make 9. The waits add up to 31 s, and another 60 s adds
// none.
TEST_F(SetupTest, TrayRetryGivesUpAfterEightAttempts) {
    tray_failures = 100;
    auto s = services({});
    setup_app(s, state);
    clock.advance(31s);  // 2+2+3+4+5+5+5+5
    EXPECT_EQ(tray_builds, 9);
    clock.advance(60s);
    EXPECT_EQ(tray_builds, 9);
}

TEST_F(SetupTest, UpdateCheckSwitch) {
    // The value is matched without regard to upper case here, and yes does not count as on.
    const std::pair<const char*, bool> cases[] = {{"TRUE", true}, {"1", true}, {"yes", false}};
    for (const auto& [value, skipped] : cases) {
        env.set("ORVEXIA_SKIP_AUTO_UPDATE", value);
        // The stream is shared by the iterations, so the skip message from an earlier value has to
        // be removed first.
        err.str("");
        int checks = 0;
        auto s = services({});
        // Replaces the default timer worker with a direct counter, so the result is known as soon
        // as setup returns.
        s.workers.startup_update_check = [&](seconds) { ++checks; };
        setup_app(s, state);
        EXPECT_EQ(checks, skipped ? 0 : 1) << value;
        EXPECT_EQ(
            err.str().find("[orvexia] Auto-update check skipped (ORVEXIA_SKIP_AUTO_UPDATE)\n") !=
                std::string::npos,
            skipped)
            << value;
    }
}

}  // namespace
}  // namespace orvexia
