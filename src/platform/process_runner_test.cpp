/*
 * Runs the process runner against real shell scripts written to a temporary folder, so pipes,
 * signals and priorities are those of the system. Most tests write a script with tool(), build a
 * request with netsh() and compare the captured result. The last ones check path resolution and
 * exit code texts without starting a process.
 */
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>

#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::TempDir;
using testing::write_file;

// A stand-in tools folder whose "netsh.exe" is the given shell script.
class ProcessRunnerTest : public ::testing::Test {
  protected:
    // Writing the same file again replaces the script, which lets one test run two different tools
    // in turn.
    void tool(const std::string& file, const std::string& script) {
        write_file(dir / file, "#!/bin/sh\n" + script);
        ::chmod((dir / file).c_str(), 0755);
    }
    ProcessRequest netsh(std::vector<std::string> args = {}) {
        ProcessRequest r;
        r.tool = tool::netsh;
        r.args = std::move(args);
        return r;
    }
    // The order of these members matters: each is built from the one before it, and since
    // destruction runs backwards, `paths` outlives the runner that refers to it.
    TempDir dir;
    SystemToolPaths paths{dir.path()};
    std::unique_ptr<ProcessRunner> runner_owner = make_process_runner(paths);
    ProcessRunner& runner = *runner_owner;
};

TEST_F(ProcessRunnerTest, CapturesOutputExitCodeAndArguments) {
    // printf repeats its format for each argument, so the bars show where one ends. The space and
    // the quote must arrive inside their own arguments.
    tool("netsh.exe", "printf '%s|' \"$@\"; echo err >&2; exit 3\n");
    const auto out = runner.run(netsh({"advfirewall", "show allprofiles", "a\"b"}));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_code, 3);
    EXPECT_FALSE(out->timed_out);
    EXPECT_FALSE(out->success());
    EXPECT_EQ(out->stdout_text, "advfirewall|show allprofiles|a\"b|");
    EXPECT_EQ(out->stderr_text, "err\n");
}

TEST_F(ProcessRunnerTest, FeedsStandardInputAndKeepsLargeOutput) {
    // cat ends only when its input is closed, so the second command also proves that the runner
    // closes the pipe. A million bytes exceed a pipe's usual buffer and need draining while the
    // tool runs.
    tool("netsh.exe", "cat; head -c 1000000 /dev/zero | tr '\\0' x\n");
    auto request = netsh();
    request.stdin_data = "secret-from-stdin\n";
    const auto out = runner.run(request);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->success());
    EXPECT_EQ(out->stdout_text.substr(0, 18), "secret-from-stdin\n");
    // The input line is 18 bytes long, newline included.
    EXPECT_EQ(out->stdout_text.size(), 18u + 1'000'000u);
}

TEST_F(ProcessRunnerTest, ReplacesInvalidUtf8InOutput) {
    // Octal 377 is the byte 0xFF, which never occurs in UTF-8.
    tool("netsh.exe", "printf 'ok\\377end'\n");
    const auto out = runner.run(netsh());
    ASSERT_TRUE(out);
    // The literal is split because the hex escape would otherwise swallow the "e" of "end" as
    // another digit.
    EXPECT_EQ(out->stdout_text,
              "ok\xEF\xBF\xBD"
              "end");
}

TEST_F(ProcessRunnerTest, KillsAHungToolAndEverythingItStartedAtTheTimeOut) {
    // Both sleeps hold the output pipes open, so the poll loop sees no end of file and runs into
    // the 200 ms deadline.
    tool("netsh.exe", "sleep 30 & sleep 30\n");
    auto request = netsh();
    request.timeout = std::chrono::milliseconds(200);
    const auto start = std::chrono::steady_clock::now();
    const auto out = runner.run(request);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->timed_out);
    EXPECT_EQ(out->exit_code, std::nullopt);
    // Generous for a slow machine, yet far below the 30 seconds the sleeps would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A tool may close its output long before it ends: the run still waits for its
// exit (and still ends it at the time-out).
TEST_F(ProcessRunnerTest, WaitsForAToolThatClosedItsOutputEarly) {
    // With both outputs closed the poll loop has nothing left to watch, and the exit code 4 comes
    // from wait_child about 0.3 seconds later.
    tool("netsh.exe", "echo early; exec >&- 2>&-; sleep 0.3; exit \"$1\"\n");
    const auto done = runner.run(netsh({"4"}));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->exit_code, 4);
    EXPECT_EQ(done->stdout_text, "early\n");

    // Here the deadline passes inside wait_child rather than in the poll loop.
    tool("netsh.exe", "exec >&- 2>&-; sleep 30\n");
    auto hung = netsh();
    hung.timeout = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    const auto out = runner.run(hung);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The nice value of the tool and of what it starts, by the priority asked for;
// the calling thread keeps its own.
TEST_F(ProcessRunnerTest, BelowNormalToolsRunNicedAndLeaveTheCallerAsItWas) {
    // Field 19 of /proc/<pid>/stat is the nice value. The single quotes leave the second $$ to the
    // inner shell, so the two lines come from parent and child.
    tool("netsh.exe", "cut -d' ' -f19 /proc/$$/stat; sh -c 'cut -d\" \" -f19 /proc/$$/stat'\n");
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    // Lowering never raises a nice value, so the expected 10 holds only when the test starts below
    // it.
    ASSERT_LT(own, 10) << "the test runs niced already";
    const struct {
        ProcessPriority priority;
        std::string expected;
    } cases[] = {{ProcessPriority::normal, std::to_string(own) + "\n" + std::to_string(own) + "\n"},
                 {ProcessPriority::below_normal, "10\n10\n"}};
    for (const auto& c : cases) {
        auto request = netsh();
        request.priority = c.priority;
        const auto out = runner.run(request);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->stdout_text, c.expected);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), own);
    }
}

TEST_F(ProcessRunnerTest, AMissingToolFailsToStartWithTheOsError) {
    // No script was written, so the path resolves and the error comes from the spawn itself.
    const auto out = runner.run(netsh());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "No such file or directory (os error 2)");
}

TEST(SystemToolPaths, UsesTheSystemFolderNeverTheSearchPath) {
    const SystemToolPaths dir{"/opt/standins"};
    EXPECT_EQ(dir.resolve(tool::powershell).value(), "/opt/standins/powershell.exe");
    EXPECT_EQ(dir.resolve(tool::schtasks).value(), "/opt/standins/schtasks.exe");
    EXPECT_FALSE(dir.resolve("cmd"));  // only known tools, never a search-path lookup
    // With no stand-in folder, every spawn fails honestly here.
    const SystemToolPaths windows{std::nullopt};
    EXPECT_EQ(
        windows.resolve(tool::powershell).error(),
        "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe not found (os error 2)");
    // The resolver's error must come back from run unchanged.
    std::unique_ptr<ProcessRunner> runner_owner = make_process_runner(windows);
    ProcessRunner& runner = *runner_owner;
    ProcessRequest request;
    request.tool = tool::reg;
    EXPECT_EQ(runner.run(request).error(), "C:\\Windows\\System32\\reg.exe not found (os error 2)");
}

TEST(DescribeExitCode, WritesSomeOrNone) {
    EXPECT_EQ(describe_exit_code(1), "Some(1)");
    EXPECT_EQ(describe_exit_code(std::nullopt), "None");
}

}  // namespace
}  // namespace orvexia
