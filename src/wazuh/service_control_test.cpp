/*
 * Runs the service functions against a fake process runner that answers from scripted replies and
 * records the calls. Most checks compare both the result and the commands that were run, since a
 * right answer reached by starting the service needlessly would still be wrong. A command without
 * a script behaves as a tool that cannot start. The lock test uses real time, while the restart
 * test records its pause on a fake clock.
 */
#include "wazuh/service_control.h"

#include <gtest/gtest.h>

#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::call_lines;
using testing::exited;
using testing::FakeProcessRunner;
using testing::k_net_start;
using testing::k_net_stop;
using testing::k_running_output;
using testing::k_sc_query;
using testing::k_stopped_output;

// The error the fake runner gives for a command that was not scripted; the expected results below
// are built from it, so the two texts have to agree.
const std::string k_spawn_error = "No such file or directory (os error 2)";

ProcessOutput timed_out() {
    ProcessOutput o;
    o.timed_out = true;
    return o;
}

TEST(WazuhServiceQueries, InstalledAndRunningTests) {
    struct Case {
        std::string label;
        std::optional<ProcessOutput> query;  // none: sc cannot start
        bool installed, running;
    };
    // The rows that set the two questions apart are "stopped" and "'running' only on standard
    // error": both exit with 0, so the service is installed, but standard output does not say that
    // it runs.
    const std::vector<Case> cases = {
        {"sc cannot start", std::nullopt, false, false},
        {"running", exited(0, k_running_output), true, true},
        {"lower-case word counts", exited(0, "state: running"), true, true},
        {"stopped", exited(0, k_stopped_output), true, false},
        {"not installed (1060)", exited(36, "FAILED 1060"), false, false},
        {"'running' with a non-zero exit", exited(1, k_running_output), false, false},
        {"'running' only on standard error", exited(0, "", "RUNNING"), true, false},
        {"killed at the time-out", timed_out(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessRunner runner;
        // Leaving the script out is what makes sc unable to start.
        if (c.query)
            runner.script(tool::sc, k_sc_query, *c.query);
        EXPECT_EQ(wazuh_service_installed(runner), c.installed);
        EXPECT_EQ(get_wazuh_service_running_cmd(runner), c.running);
        // Neither question may run anything but the query, so asking cannot change the service.
        for (const auto& call : runner.calls()) {
            EXPECT_EQ(call.tool, tool::sc);
            EXPECT_EQ(call.args, k_sc_query);
        }
    }
}

TEST(EnsureWazuhServiceStarted, Table) {
    using Reply = FakeProcessRunner::Reply;
    struct Case {
        std::string label;
        // One call uses up to two replies: the first tells whether the service is installed, the
        // second whether it runs. A single entry therefore answers both, and {stopped, error}
        // passes the first check and fails at the second.
        std::vector<Reply> queries;  // in order; the last repeats
        std::optional<Reply> start;  // none: not scripted (cannot start)
        std::expected<bool, std::string> result;
        // Whether `net start` was attempted, not whether it worked: the row where net cannot start
        // has true here, because the runner records the call anyway.
        bool starts;
    };
    const Reply not_installed = exited(36, "FAILED 1060");
    const Reply stopped = exited(0, k_stopped_output);
    // The same failure of sc has two outcomes by position: on the first query it gives a plain
    // false, on the second an error that begins with "query WazuhSvc: ".
    const std::vector<Case> cases = {
        {"sc cannot start: not installed, not an error", {}, std::nullopt, false, false},
        {"not installed: nothing is started", {not_installed}, exited(0), false, false},
        {"running: nothing is started", {exited(0, k_running_output)}, exited(0), true, false},
        {"'running' on standard error with any exit code counts",
         {stopped, exited(5, "", "Service RUNNING")},
         exited(0),
         true,
         false},
        {"stopped and started", {stopped}, exited(0, "started"), true, true},
        {"second query cannot start",
         {stopped, std::unexpected(k_spawn_error)},
         exited(0),
         std::unexpected("query WazuhSvc: " + k_spawn_error),
         false},
        {"start cannot start",
         {stopped},
         std::nullopt,
         std::unexpected("start WazuhSvc: " + k_spawn_error),
         true},
        {"start fails: both streams trimmed, not lower-cased",
         {stopped},
         exited(2, "  System error 1058 \r\n", "\nThe Service Is Disabled.\r\n"),
         std::unexpected(
             std::string("WazuhSvc start failed: System error 1058 The Service Is Disabled.")),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessRunner runner;
        for (const auto& q : c.queries)
            runner.script(tool::sc, k_sc_query, q);
        if (c.start)
            runner.script(tool::net, k_net_start, *c.start);
        EXPECT_EQ(ensure_wazuh_service_started(runner), c.result);
        const auto lines = call_lines(runner);
        // At most one start is expected in a row; a service that already runs or is not installed
        // must see none.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "net start WazuhSvc"), c.starts ? 1 : 0);
    }
}

TEST(EnsureWazuhServiceRunningCmd, ClosedGateRunsNothing) {
    FakeProcessRunner runner;
    runner.script_output(tool::sc, k_sc_query, 0, k_stopped_output);
    runner.script_output(tool::net, k_net_start, 0, "");
    // Comparing with false also fails if the call returns an error, since an error does not equal
    // a value. The replies are scripted already, so the empty call list is due to the gate and not
    // to a missing script.
    EXPECT_EQ(ensure_wazuh_service_running_cmd(runner, [] { return false; }), false);
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_EQ(ensure_wazuh_service_running_cmd(runner, [] { return true; }), true);
    // With the gate open the same replies lead to a start, and it is the last command run.
    EXPECT_EQ(call_lines(runner).back(), "net start WazuhSvc");
}

TEST(EnsureWazuhServiceRunningCmd, AnswersFalseWhileAnInstallHoldsTheLock) {
    FakeProcessRunner runner;
    runner.script_output(tool::sc, k_sc_query, 0, k_stopped_output);
    runner.script_output(tool::net, k_net_start, 0, "");
    // Stands in for an install: the lock is held from here until release() below.
    testing::HeldOperationLock install;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ensure_wazuh_service_running_cmd(runner, [] { return true; }), false);
    const auto waited = std::chrono::steady_clock::now() - started;
    // It gives up after one lock wait, not two.
    EXPECT_GE(waited, k_page_lock_wait);
    EXPECT_LT(waited, 2 * k_page_lock_wait);
    // Not even the query may run without the lock, which shows that the false came from the wait
    // and not from sc.
    EXPECT_TRUE(runner.calls().empty());
    install.release();
    // Once the lock is free the same call goes through and starts the stopped service.
    EXPECT_EQ(ensure_wazuh_service_running_cmd(runner, [] { return true; }), true);
}

TEST(RestartWazuhService, Table) {
    using Reply = FakeProcessRunner::Reply;
    struct Case {
        std::string label;
        // None means the command is not scripted and so cannot start, which differs from a
        // scripted reply with a non-zero exit.
        std::optional<Reply> stop, start;
        std::expected<void, std::string> result;
        // The commands in the order they must run; a start before the stop would fail the
        // comparison.
        std::vector<std::string> calls;
    };
    const std::vector<std::string> both = {"net stop WazuhSvc", "net start WazuhSvc"};
    // The stop rows show the line drawn: a stop that exits with 2 is passed over and the start
    // follows, while a stop that cannot run ends the restart after one command. In the start rows
    // the two spaces before "Access" are the message's own and the one standard error begins with.
    const std::vector<Case> cases = {
        {"stopped service: the stop's failure is ignored",
         exited(2, "", "is not started"),
         exited(0),
         {},
         both},
        {"start fails with empty standard error", exited(0), exited(2, "out ignored", ""),
         std::unexpected(std::string("Конфигурацията е записана, но WazuhSvc не стартира: ")),
         both},
        {"start's standard error untrimmed", exited(0), exited(2, "", " Access is denied.\r\n"),
         std::unexpected(std::string(
             "Конфигурацията е записана, но WazuhSvc не стартира:  Access is denied.\r\n")),
         both},
        {"stop cannot start: the error alone, no start",
         std::nullopt,
         exited(0),
         std::unexpected(k_spawn_error),
         {"net stop WazuhSvc"}},
        {"start cannot start: the error alone", exited(0), std::nullopt,
         std::unexpected(k_spawn_error), both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProcessRunner runner;
        testing::RecordingClock clock;
        if (c.stop)
            runner.script(tool::net, k_net_stop, *c.stop);
        if (c.start)
            runner.script(tool::net, k_net_start, *c.start);
        EXPECT_EQ(restart_wazuh_service(runner, clock), c.result);
        EXPECT_EQ(call_lines(runner), c.calls);
        const std::vector<Millis> paused = {std::chrono::seconds(2)};
        // The pause comes after the stop has run, so a row with both commands records one sleep of
        // 2 seconds and a row that ends at the stop records none.
        EXPECT_EQ(clock.sleeps(), c.calls.size() == 2 ? paused : std::vector<Millis>{});
    }
}

TEST(StartWazuhService, ErrorIsStandardErrorAlone) {
    FakeProcessRunner absent;
    EXPECT_EQ(start_wazuh_service(absent), std::unexpected(k_spawn_error));
    FakeProcessRunner failing;
    failing.script_output(tool::net, k_net_start, 2, "ignored", "");
    // Standard output is dropped and standard error is empty, so the failure carries an empty text
    // and yet is a failure.
    EXPECT_EQ(start_wazuh_service(failing), std::unexpected(std::string()));
    FakeProcessRunner working;
    working.script_output(tool::net, k_net_start, 0, "");
    EXPECT_TRUE(start_wazuh_service(working));
}

}  // namespace
}  // namespace orvexia
