#include "desktop/elevation_relay.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/runtime_state.h"
#include "desktop/boot_safe.h"
#include "desktop/desktop_test_fixture.h"
#include "desktop/second_instance.h"

namespace orvexia {
namespace {

using testing::DesktopFixture;
using testing::k_test_exe;

// The Windows parser for the arguments after the program name
// (CommandLineToArgvW and the C runtime since 2008): 2n backslashes and a quote
// give n backslashes and toggle quoting, 2n+1 give n and a literal quote, other
// backslashes are literal, "" inside quotes is a literal quote, and blanks and
// tabs outside quotes end an argument.
std::vector<std::string> parse_windows_arguments(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (true) {
        // Blanks are skipped before the end is tested, so trailing blanks add no empty argument.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            return args;
        std::string arg;
        // At least one character is left here, so an argument written as "" is still pushed: its
        // two quotes switch quoting on and off and add no text.
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            if (c == '\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\')
                    ++n, ++i;
                // Backslashes are special only in front of a quote. Three and a quote give one
                // backslash and a literal quote, which is consumed here; after two, the quote is
                // left for the next pass, where it acts on the quoting.
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (c == '"') {
                // The pair counts as a literal quote only while quoting is on, and quoting stays
                // on after it. Outside quotes the first one merely opens.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else if (!quoted && (c == ' ' || c == '\t')) {
                // The blank stays unread for the outer loop to skip. Reaching the end of the line
                // finishes an argument too, even with a quote still open.
                break;
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(std::move(arg));
    }
}

// Pins the exact text. A folder with a blank and a final backslash gets that backslash doubled,
// since a single one would turn the closing quote into a literal. In a\"b the one backslash
// becomes two and the quote brings its own, which makes three before the quote.
TEST(RelayParameters, FollowTheWindowsQuotingRules) {
    const struct {
        std::vector<std::string> args;  // after the program path
        std::string parameters;
    } cases[] = {
        {{"--minimized", "", "a b"}, "--elevated-relay --minimized \"\" \"a b\""},
        {{}, "--elevated-relay"},
        {{"C:\\My Dir\\"}, "--elevated-relay \"C:\\My Dir\\\\\""},
        {{"a\\\"b"}, "--elevated-relay \"a\\\\\\\"b\""},
        {{"say \"hi\""}, "--elevated-relay \"say \\\"hi\\\"\""},
        {{"tab\there"}, "--elevated-relay \"tab\there\""},
        {{"C:\\plain\\path\\"},
         "--elevated-relay C:\\plain\\path\\"},  // nothing to quote: left alone
        {{"\\\\server\\share dir\\"}, "--elevated-relay \"\\\\server\\share dir\\\\\""},
        // The switch is never repeated, wherever it stood.
        {{"--elevated-relay", "--boot-safe", "--elevated-relay"}, "--elevated-relay --boot-safe"},
    };
    for (const auto& c : cases) {
        // relay_parameters drops the first element as the program path, so one has to stand in
        // front of the case's arguments.
        std::vector<std::string> process{k_test_exe};
        process.insert(process.end(), c.args.begin(), c.args.end());
        const std::string parameters = relay_parameters(process);
        EXPECT_EQ(parameters, c.parameters);

        // What the elevated copy reads back is exactly what this process had.
        std::vector<std::string> expected{"--elevated-relay"};
        for (const auto& a : c.args) {
            if (a != "--elevated-relay")
                expected.push_back(a);
        }
        EXPECT_EQ(parse_windows_arguments(parameters), expected) << parameters;
    }
}

// Only the meaning counts here, not the exact text. All arguments share one line, so a quote
// closed in the wrong place in one of them would also spoil those that follow.
TEST(RelayParameters, RoundTripAwkwardArguments) {
    const std::vector<std::string> awkward = {
        "",
        " ",
        "\"",
        "\\",
        "\\\\",
        "\\\"",
        "a\\\\\"b c",
        "end\\ ",
        "\t",
        "x\"\"y",
        "Програми \"п\"\\",
        "--x=\"1\"",
    };
    std::vector<std::string> process{k_test_exe};
    process.insert(process.end(), awkward.begin(), awkward.end());
    std::vector<std::string> expected{"--elevated-relay"};
    expected.insert(expected.end(), awkward.begin(), awkward.end());
    EXPECT_EQ(parse_windows_arguments(relay_parameters(process)), expected);
}

// The variable blocks elevation for "1" and for "true" in any letter case, compared without
// trimming: "tRuE" blocks, while " 1", "yes" and "0" do not.
TEST(AutoElevate, AllowedOnlyUnelevatedWithoutTheSwitchOrAnticheat) {
    const struct {
        bool elevated;
        std::optional<std::string> skip;
        bool anticheat, allowed;
    } cases[] = {
        {false, std::nullopt, false, true}, {true, std::nullopt, false, false},
        {false, "TRUE", false, false},      {false, "1", false, false},
        {false, "tRuE", false, false},      {false, "yes", false, true},
        {false, " 1", false, true},         {false, "1 ", false, true},
        {false, "0", false, true},          {false, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps a variable or an installed driver from carrying over
        // into the next.
        DesktopFixture f;
        f.elevation.elevated = c.elevated;
        if (c.skip)
            f.env.set("ORVEXIA_SKIP_AUTO_ELEVATE", *c.skip);
        if (c.anticheat)
            f.install("Windows/System32/drivers/BEDaisy.sys");
        EXPECT_EQ(auto_elevate_allowed(f.elevation_seams), c.allowed) << c.skip.value_or("<unset>");
    }
}

// ShellExecuteW reports success by a value above 32, so 42 stands for a started copy.
TEST(RelaunchElevated, StartsTheCopyOrSaysWhyNot) {
    DesktopFixture f;
    f.elevation_seams.process_args = {k_test_exe, "--minimized"};
    f.elevation.runas_result = 42;
    EXPECT_TRUE(relaunch_elevated(f.elevation_seams));
    ASSERT_EQ(f.elevation.runas_calls.size(), 1u);
    EXPECT_EQ(f.elevation.runas_calls[0].first, k_test_exe);
    EXPECT_EQ(f.elevation.runas_calls[0].second, "--elevated-relay --minimized");

    // 32 is the highest failing value. -1 requires a signed comparison, as it would pass for a
    // huge success code if read as unsigned.
    for (const std::intptr_t code : {5, 0, 32, -1}) {
        f.elevation.runas_result = code;
        EXPECT_EQ(relaunch_elevated(f.elevation_seams).error(),
                  "ShellExecuteW runas failed (code " + std::to_string(code) +
                      "); approve the administrator prompt or launch from an elevated shortcut");
    }

    // These folders are built without an executable path, so the lookup itself fails. The seams
    // hold references, so no_exe must outlive them.
    FixedKnownFolders no_exe{f.dir / "lad", f.dir / "tmp"};
    const ElevationSeams seams{f.elevation, f.env, f.drive, no_exe, {k_test_exe}};
    const auto r = relaunch_elevated(seams);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("current_exe: ")) << r.error();
}

class RequestAdminRelaunchTest : public ::testing::Test {
  protected:
    // The flag does not belong to the fixture object, so it is reset here, even after a failed
    // assertion has ended a test early.
    void TearDown() override { set_boot_safe_mode(false); }
    DesktopFixture f;
};

// Being elevated must be tested first: with the switch and the driver both present, the other
// order would answer refused.
TEST_F(RequestAdminRelaunchTest, AnElevatedProcessAnswersAlreadyElevatedWhateverElse) {
    f.elevation.elevated = true;
    f.install_vanguard();
    f.env.set("ORVEXIA_SKIP_AUTO_ELEVATE", "1");
    EXPECT_EQ(request_admin_relaunch(f.elevation_seams).outcome,
              AdminRelaunch::Outcome::already_elevated);
    EXPECT_TRUE(f.elevation.runas_calls.empty());
}

TEST_F(RequestAdminRelaunchTest, RefusedWithTheSwitchOrAnticheat) {
    const auto refused_with_unavailable = [&] {
        const AdminRelaunch answer = request_admin_relaunch(f.elevation_seams);
        EXPECT_EQ(answer.outcome, AdminRelaunch::Outcome::refused);
        EXPECT_EQ(answer.refusal, k_elevation_unavailable_text);
    };
    f.env.set("ORVEXIA_SKIP_AUTO_ELEVATE", "True");
    refused_with_unavailable();
    // The switch is removed before the product is installed, so that the second refusal can come
    // only from the detection.
    f.env.unset("ORVEXIA_SKIP_AUTO_ELEVATE");
    f.install("Program Files/Riot Vanguard/vgc.exe");
    refused_with_unavailable();
    EXPECT_TRUE(f.elevation.runas_calls.empty());
}

// Unlike should_auto_elevate, a request from the page ignores the process arguments and the
// boot-safe flag. The first attempt fails with the fixture's preset code 5.
TEST_F(RequestAdminRelaunchTest, RelaysEvenInABootSafeOrRelayedStart) {
    set_boot_safe_mode(true);
    f.elevation_seams.process_args = {k_test_exe, "--elevated-relay", "--boot-safe"};
    const AdminRelaunch declined = request_admin_relaunch(f.elevation_seams);
    EXPECT_EQ(declined.outcome, AdminRelaunch::Outcome::refused);
    EXPECT_EQ(declined.refusal,
              "ShellExecuteW runas failed (code 5); approve the administrator prompt or launch "
              "from an elevated shortcut");
    // 33 is the lowest value that counts as started.
    f.elevation.runas_result = 33;
    // Started: no answer, this process ends.
    EXPECT_EQ(request_admin_relaunch(f.elevation_seams).outcome, AdminRelaunch::Outcome::started);
    // The declined attempt was recorded too, so the successful one is the second call, at index 1.
    ASSERT_EQ(f.elevation.runas_calls.size(), 2u);
    EXPECT_EQ(f.elevation.runas_calls[1].second, "--elevated-relay --boot-safe");
}

// Comparing text rather than parsed values also pins the order of the keys.
TEST(ElevationStatus, ReportsTheTokenAndTheBootSafeFlagInOrder) {
    DesktopFixture f;
    EXPECT_EQ(to_json_text(get_elevation_status(f.elevation)),
              R"({"elevated":false,"bootSafeLaunch":false})");
    f.elevation.elevated = true;
    set_boot_safe_mode(true);
    EXPECT_EQ(to_json_text(get_elevation_status(f.elevation)),
              R"({"elevated":true,"bootSafeLaunch":true})");
    set_boot_safe_mode(false);
}

struct NullEvents final : EventSink {
    std::expected<void, std::string> emit(std::string_view, const Json&) override { return {}; }
};

// A copy that was relayed but is still not elevated relays again when the
// program is launched once more; only the boot-safe flag stops that.
TEST(SecondLaunchRelay, AnUnelevatedRelayedCopyRelaysAgain) {
    DesktopFixture f;
    f.elevation_seams.process_args = {k_test_exe, "--elevated-relay", "--minimized"};
    f.elevation.runas_result = 42;
    DesktopElevationRelay relay(f.elevation_seams);
    NullEvents events;
    std::vector<int> exits;
    std::ostringstream err;
    // Work runs on the calling thread, so the exits and prompts are already recorded when
    // on_second_instance returns.
    const auto run_inline = [](std::function<void()> work) { work(); };
    ElevationRelayAttempts attempts{run_inline};
    SecondInstanceContext ctx{
        nullptr, events,   relay,     [&](int code) { exits.push_back(code); },
        err,     attempts, run_inline};
    EXPECT_FALSE(
        should_auto_elevate(f.elevation_seams.process_args, relay));  // not at its own start
    // The exit callback only notes the code, so the test goes on. The new copy's parameters come
    // from this process's own arguments, which is why "--minimized" appears although the second
    // launch did not pass it.
    on_second_instance(ctx, {"orvexia.exe"}, "/");
    EXPECT_EQ(exits, std::vector<int>{0});
    ASSERT_EQ(f.elevation.runas_calls.size(), 1u);
    EXPECT_EQ(f.elevation.runas_calls[0].second, "--elevated-relay --minimized");

    // With a kernel anti-cheat product no prompt is shown.
    f.install_vanguard();
    on_second_instance(ctx, {"orvexia.exe"}, "/");
    // Both counts still include the first launch: staying at one means neither a new prompt nor a
    // new exit.
    EXPECT_EQ(f.elevation.runas_calls.size(), 1u);
    EXPECT_EQ(exits.size(), 1u);
}

// Leaves its trace in a file because the tray is destroyed in a child process, whose changes to
// memory the parent cannot see.
struct ReleaseRecordingTray final : TrayIcon {
    explicit ReleaseRecordingTray(std::filesystem::path marker) : marker_(std::move(marker)) {}
    ~ReleaseRecordingTray() override { testing::write_file(marker_, "released"); }
    std::expected<void, std::string> set_picture(const RgbaImage&) override { return {}; }
    std::expected<void, std::string> set_tooltip(const std::string&) override { return {}; }
    std::filesystem::path marker_;
};

TEST(EndProcessAfterRelay, ReleasesTheTrayWritesTheExitLineAndEndsWithZero) {
    // Forked, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    testing::TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    ManualClock clock;
    AuditLog audit{folders, clock};
    ASSERT_TRUE(audit.init());
    auto state = new_runtime_ui_state(clock);
    **state->tray.lock() = std::make_unique<ReleaseRecordingTray>(dir / "tray-released");
    // The call never returns, so it runs in a child. The parent's own tray lives until the test
    // ends, so the marker read next can only have been written by the child.
    EXPECT_EXIT(end_process_after_relay(*state, audit), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(testing::read_file(dir / "tray-released"), "released");
    EXPECT_NE(testing::read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log")
                  .find("\tINFO\tlifecycle\tapplication_exit\n"),
              std::string::npos);
}

}  // namespace
}  // namespace orvexia
