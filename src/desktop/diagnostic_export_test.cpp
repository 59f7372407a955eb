/*
 * Checks the snapshot at three levels: the line helpers alone, read_log_tail on real files, and
 * export_system_diagnostic as a whole. DiagnosticTest scripts the tools and compares the resulting
 * JSON, so both the probes and the key order are pinned. The last test swaps the scripted runner
 * for the real one with executables that never finish in time. Tool listings come from files in
 * the testdata folder.
 */
#include "desktop/diagnostic_export.h"

#include <gtest/gtest.h>

#include "desktop/boot_safe.h"
#include "platform/test_support.h"
#include "testing/fake_process_runner.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

// ORVEXIA_TEST_SOURCE_DIR must be set in the environment of the test run, because its value goes
// straight into a path.
std::string fixture(const std::string& name) {
    return testing::read_file(std::filesystem::path(std::getenv("ORVEXIA_TEST_SOURCE_DIR")) /
                              "src" / "desktop" / "testdata" / name);
}

TEST(SplitLines, EndsLinesAtLineFeedsTakingOneCarriageReturnAlong) {
    // The less obvious cases concern carriage returns: "a\r\r\n" loses just one of its two, while
    // one inside a line or at the end of an unfinished line stays as text.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        {"last\r", {"last\r"}},
    };
    // PrintToString escapes control characters, so a failing case shows its \r and \n instead of
    // breaking the message up.
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(split_lines(text), lines) << ::testing::PrintToString(text);
}

TEST(IsProductTaskName, AnyLineMentioningTheProduct) {
    EXPECT_TRUE(is_product_task_name("TaskName:    \\OrvexiaPortalPostureHourly"));
    EXPECT_TRUE(is_product_task_name("Task To Run: \"C:\\Program Files\\ORVEXIA\\orvexia.exe\""));
    // The label is in another script and the name in capitals: lower-casing has to cope with the
    // entire line before the search.
    EXPECT_TRUE(is_product_task_name("Коментар: Синхронизация на ORVEXIA"));
    EXPECT_FALSE(is_product_task_name("TaskName: \\MicrosoftEdgeUpdateTaskMachineCore"));
    EXPECT_FALSE(is_product_task_name("Orvex ia"));
}

class LogTailTest : public ::testing::Test {
  protected:
    // Every call overwrites the same file, so the checks in one test do not build on each other.
    // The line count is passed explicitly only because max_bytes comes after it.
    std::vector<std::string> tail_of(const std::string& content,
                                     std::size_t max_bytes = k_panic_log_tail_bytes) {
        testing::write_file(file, content);
        return read_log_tail(file, k_panic_log_tail_lines, max_bytes);
    }
    // Both ends are included and the last line is terminated too, so numbered(1, 500) is exactly
    // 500 lines and a tail of twenty starts at 500 - 20 + 1 = 481.
    static std::string numbered(int from, int to, const char* end = "\n") {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += "line " + std::to_string(i) + end;
        return text;
    }
    testing::TempDir dir;
    std::filesystem::path file = dir / "orvexia-panic.log";
};

TEST_F(LogTailTest, KeepsTheLastTwentyLinesUnchanged) {
    // Leading and trailing blanks survive here, unlike in the tool listings, whose lines are
    // trimmed.
    EXPECT_EQ(tail_of("a\n  b  \nc"), (std::vector<std::string>{"a", "  b  ", "c"}));
    const auto last = tail_of(numbered(1, 500));
    ASSERT_EQ(last.size(), 20u);
    EXPECT_EQ(last.front(), "line 481");
    EXPECT_EQ(last.back(), "line 500");
    // Of 30 lines the last twenty start at 11; the exact match also shows that no carriage return
    // is left behind.
    EXPECT_EQ(tail_of(numbered(1, 30, "\r\n")).front(), "line 11");
    EXPECT_EQ(tail_of(numbered(1, 30, "\r\n")).back(), "line 30");
    EXPECT_EQ(tail_of(""), std::vector<std::string>{});
    EXPECT_EQ(read_log_tail(dir / "missing.log"), std::vector<std::string>{});
}

TEST_F(LogTailTest, ReadsOnlyTheEndAndStartsAtALineBoundary) {
    // Invalid bytes in the part that is read: nothing.
    EXPECT_EQ(tail_of(numbered(1, 5) + "bad \xFF byte\n"), std::vector<std::string>{});
    // Invalid bytes before the part that is read are never looked at.
    const std::string end = numbered(1, 3);
    // The three lines of end take 21 bytes, so the window is 25 and begins with "age\n" from the
    // first line. That piece is dropped, and the invalid byte lies further back than anything that
    // is read.
    EXPECT_EQ(tail_of("early \xFF garbage\n" + end, end.size() + 4),
              (std::vector<std::string>{"line 1", "line 2", "line 3"}));
    // A window that begins inside a line drops that line's piece.
    EXPECT_EQ(tail_of("0123456789\nlast\n", 8), std::vector<std::string>{"last"});
    // A window that begins right after a line feed keeps its first line.
    EXPECT_EQ(tail_of("0123456789\nlast\n", 5), std::vector<std::string>{"last"});
    // The window holds just "st\n", the end of a line that began earlier, so no whole line is left
    // to return.
    EXPECT_EQ(tail_of("0123456789\nlast\n", 3), std::vector<std::string>{});
    // A window cutting a multi-byte character: the piece is dropped, no false "invalid".
    EXPECT_EQ(tail_of("\xD0\x90\xD0\x91\xD0\x92\nok\n", 6), std::vector<std::string>{"ok"});
}

// Only the agent's own file is read back: not a pipe planted in its place (read
// without waiting for a writer), and not a file another user made first in a
// shared temporary folder, whose lines would reach the page as the agent's.
TEST_F(LogTailTest, ReadsOnlyARegularFileOfThisUser) {
    ASSERT_TRUE(testing::make_named_pipe(file));
    // The read runs in a child process with a limit of 20 s: if it did block on a pipe that has no
    // writer, the test would fail instead of hanging.
    const auto from_pipe = testing::result_in_child(
        [&] { return std::to_string(read_log_tail(file).size()); }, std::chrono::seconds(20));
    ASSERT_TRUE(from_pipe.has_value()) << "the read waited on the pipe";
    EXPECT_EQ(*from_pipe, "0");
    // The pipe has to go first, as tail_of writes a regular file under the same name.
    std::filesystem::remove(file);

    // The control case: the same file is readable while it belongs to this user, so the empty
    // result below can only come from the change of owner.
    EXPECT_EQ(tail_of("theirs\n"), std::vector<std::string>{"theirs"});
    if (!testing::give_to_another_user(file))
        GTEST_SKIP() << "this user cannot give a file away";
    // Calls read_log_tail directly, because tail_of would write the file again before reading it.
    EXPECT_EQ(read_log_tail(file), std::vector<std::string>{});
}

// registered_for starts empty and so matches no program path; a test opts in by setting it to the
// value of exe. Replacing exe with an error plays a program that cannot find its own path.
struct FakeRegistration final : AutostartRegistration {
    std::expected<std::string, std::string> exe =
        std::string("C:\\Program Files\\Orvexia\\orvexia.exe");
    std::string registered_for;
    std::expected<std::string, std::string> current_exe_path() const override { return exe; }
    bool autostart_registered(const std::string& path) const override {
        return path == registered_for;
    }
};

class DiagnosticTest : public ::testing::Test {
  protected:
    // Boot-safe mode is state of the whole process, not of the fixture, so a test that turns it on
    // would otherwise change the tests that run after it.
    void TearDown() override { set_boot_safe_mode(false); }
    OrderedJson snapshot() { return to_ordered_json(export_system_diagnostic(seams)); }

    testing::TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    FakeRegistration registration;
    testing::FakeProcessRunner tools;
    StandinSystemDrive drive{dir / "c"};
    // The seams hold references to the members above, which is why those are declared first. It
    // also lets a test change registration or script tools and then simply take another snapshot.
    DiagnosticSeams seams{folders, registration, tools, drive};
};

TEST_F(DiagnosticTest, ANewComputerWithoutAnyOfItGivesTheFallbacks) {
    std::filesystem::create_directories(dir / "tmp");
    // Nothing scripted: every tool fails to start.
    const OrderedJson d = snapshot();
    // Comparing the dumped text as a whole fixes every fallback, the key names and their order in
    // one check.
    EXPECT_EQ(
        d.dump(),
        R"({"appVersion":"1.0.0","bootSafeMode":false,"autostartEnabled":false,"autostartDelayedTask":false,)"
        R"("kernelAnticheat":[],"wazuhServiceRunning":false,"wazuhServiceState":null,"scheduledTasks":[],)"
        R"("panicLogTail":[]})");
    // The service query exits non-zero without Wazuh.
    tools.script_output(tool::sc, {"query", "WazuhSvc"}, 1060,
                        fixture("sc_query_wazuhsvc_missing_en.txt"));
    // The scripted run does print text, but its exit code of 1060 makes the probe discard it, so
    // the state is null and not some line of the message.
    const OrderedJson no_wazuh = snapshot();
    EXPECT_EQ(no_wazuh["wazuhServiceRunning"], false);
    EXPECT_EQ(no_wazuh["wazuhServiceState"], nullptr);
}

TEST_F(DiagnosticTest, GathersEachProbeFromItsTool) {
    set_boot_safe_mode(true);
    registration.registered_for = "C:\\Program Files\\Orvexia\\orvexia.exe";
    // An empty file will do, since the detection is expected to go by the file being there and not
    // by its content.
    testing::write_file(dir / "c" / "Windows" / "System32" / "drivers" / "vgk.sys", "");
    tools.script_output(tool::schtasks, {"/Query", "/TN", "OrvexiaDelayedLogon"}, 0,
                        "TaskName  Next Run Time\n");
    // This single scripted query has to satisfy both the running flag and the state line.
    tools.script_output(tool::sc, {"query", "WazuhSvc"}, 0,
                        fixture("sc_query_wazuhsvc_running_en.txt"));
    tools.script_output(tool::schtasks, {"/Query", "/FO", "LIST", "/V"}, 0,
                        fixture("schtasks_list_verbose_en.txt"));
    // The first line ends in \r\n and the second in \n alone; both must come out without their
    // line ends.
    testing::write_file(dir / "tmp" / "orvexia-panic.log",
                        "[boot] unix_s=1 pid=2 argv=[]\r\n[tray] retry attempt 1 failed\n");

    const OrderedJson d = snapshot();
    std::vector<std::string> keys;
    for (const auto& item : d.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "bootSafeMode", "autostartEnabled",
                                              "autostartDelayedTask", "kernelAnticheat",
                                              "wazuhServiceRunning", "wazuhServiceState",
                                              "scheduledTasks", "panicLogTail"}));
    EXPECT_EQ(d["bootSafeMode"], true);
    EXPECT_EQ(d["autostartEnabled"], true);
    EXPECT_EQ(d["autostartDelayedTask"], true);
    EXPECT_EQ(d["kernelAnticheat"], OrderedJson::array({"Riot Vanguard"}));
    EXPECT_EQ(d["wazuhServiceRunning"], true);
    // Only the outer blanks are trimmed; the run of spaces inside the line is kept as the tool
    // printed it.
    EXPECT_EQ(d["wazuhServiceState"], "STATE              : 4  RUNNING");
    // Whole lines of any field that mention the product, trimmed, in order.
    EXPECT_EQ(
        d["scheduledTasks"],
        OrderedJson::array({
            "TaskName:                             \\OrvexiaPortalPostureHourly",
            "Task To Run:                          \"C:\\Program Files\\Orvexia\\orvexia.exe\" "
            "--orvexia-background-sync",
            "Comment:                              Copies the ORVEXIA reports folder too",
        }));
    EXPECT_EQ(d["panicLogTail"], OrderedJson::array({"[boot] unix_s=1 pid=2 argv=[]",
                                                     "[tray] retry attempt 1 failed"}));

    // Another copy of the program registered: not this one's autostart.
    registration.registered_for = "D:\\Old\\orvexia.exe";
    EXPECT_EQ(snapshot()["autostartEnabled"], false);
    // With no path of its own the program never gets to ask the registration, and the flag stays
    // false.
    registration.exe = std::unexpected(std::string("current_exe: gone"));
    EXPECT_EQ(snapshot()["autostartEnabled"], false);
}

TEST_F(DiagnosticTest, AtMostFortyTaskLinesAndBulgarianListings) {
    std::string listing;
    // Each of the 45 tasks adds two lines, but only the first names the product. The Status lines
    // do not count towards the limit, so the fortieth kept line belongs to task 40.
    for (int i = 1; i <= 45; ++i)
        listing += "TaskName: \\Orvexia" + std::to_string(i) + "\r\nStatus: Ready\r\n";
    tools.script_output(tool::schtasks, {"/Query", "/FO", "LIST", "/V"}, 0, listing);
    const OrderedJson many = snapshot()["scheduledTasks"];
    ASSERT_EQ(many.size(), 40u);
    EXPECT_EQ(many.front(), "TaskName: \\Orvexia1");
    EXPECT_EQ(many.back(), "TaskName: \\Orvexia40");

    // A separate runner, because tools already has an answer scripted for this very command.
    testing::FakeProcessRunner bg;
    bg.script_output(tool::schtasks, {"/Query", "/FO", "LIST", "/V"}, 0,
                     fixture("schtasks_list_verbose_bg.txt"));
    const DiagnosticSeams bg_seams{folders, registration, bg, drive};
    // The field labels are in another language here; the filter looks for the product's name alone
    // and so needs no knowledge of them.
    EXPECT_EQ(to_ordered_json(export_system_diagnostic(bg_seams))["scheduledTasks"].size(), 3u);
    // A listing that fails gives nothing, whatever it printed.
    testing::FakeProcessRunner failing;
    // The listing is the one that gave forty lines above, so the exit code of 1 is all that makes
    // the result empty.
    failing.script_output(tool::schtasks, {"/Query", "/FO", "LIST", "/V"}, 1, listing);
    const DiagnosticSeams failing_seams{folders, registration, failing, drive};
    EXPECT_TRUE(export_system_diagnostic(failing_seams).scheduled_tasks.empty());
}

TEST_F(DiagnosticTest, EveryToolRunsWithTheShortTimeOut) {
    (void)snapshot();
    // Nothing is scripted, yet runs that fail to start are recorded too. The four are the delayed
    // task query, the two service probes and the full task listing. Equality with the cap holds
    // only while each probe's own time-out is no shorter than it.
    const auto calls = tools.calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
        EXPECT_EQ(call.timeout, k_diagnostic_tool_timeout) << call.tool;
}

// A real tool that never ends is killed at the time-out and counts as failed.
TEST(DiagnosticHungTool, MapsTheTimeOutToTheFallback) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "tools");
    // The scripts first print text that the state and task probes would accept, so the fallbacks
    // below prove that output of a killed tool is dropped. exec puts sleep in the shell's place,
    // so killing the process leaves no child behind to hold the output open.
    for (const char* name : {"schtasks.exe", "sc.exe"}) {
        testing::write_file(dir / "tools" / name,
                            "#!/bin/sh\necho 'STATE : 4 RUNNING orvexia'\nexec sleep 30\n");
        // Without the execute permission the scripts would fail to start, and the test would pass
        // without reaching the time-out.
        std::filesystem::permissions(dir / "tools" / name, std::filesystem::perms::owner_all);
    }
    SystemToolPaths paths(dir / "tools");
    std::unique_ptr<ProcessRunner> runner_owner = make_process_runner(paths);
    ProcessRunner& runner = *runner_owner;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    FakeRegistration registration;
    StandinSystemDrive drive{dir / "c"};
    const DiagnosticSeams seams{folders, registration, runner, drive,
                                std::chrono::milliseconds(300)};
    const auto started = std::chrono::steady_clock::now();
    const RuntimeDiagnostics d = export_system_diagnostic(seams);
    // Four probes of 300 ms come to about 1.2 s, whereas a single sleep left to finish would take
    // 30 s; the bound of 10 s leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(d.autostart_delayed_task);
    EXPECT_FALSE(d.wazuh_service_running);
    EXPECT_EQ(d.wazuh_service_state, std::nullopt);
    EXPECT_TRUE(d.scheduled_tasks.empty());
}

}  // namespace
}  // namespace orvexia
