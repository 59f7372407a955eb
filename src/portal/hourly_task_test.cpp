/*
 * Checks the exact schtasks arguments and audit lines against a fake process runner, so no real
 * task is touched. The table test scripts an exit code for the deletion and one for the creation,
 * runs the whole sequence, then compares the recorded calls in order. The other test scripts
 * nothing, which makes both commands fail to start.
 */
#include "portal/hourly_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fake_process_runner.h"

namespace orvexia {
namespace {

using orvexia::testing::FakeProcessRunner;

// The task name is spelled out instead of taken from the header, so a changed constant fails the
// test.
const std::vector<std::string> k_delete = {"/Delete", "/F", "/TN", "OrvexiaPortalPostureLogon"};

std::vector<std::string> create_args(const std::string& action) {
    return {"/Create", "/F",      "/TN", "OrvexiaPortalPostureHourly",
            "/TR",     action,    "/SC", "HOURLY",
            "/RL",     "LIMITED", "/MO", "1"};
}

// Joins each audit call into one "LEVEL|category|message" string. The sink captures this object by
// pointer, so the Capture must outlive every use of the sink.
struct Capture {
    std::vector<std::string> lines;
    AuditSink sink() {
        return [this](std::string_view level, std::string_view category, std::string_view message) {
            lines.push_back(std::string(level) + "|" + std::string(category) + "|" +
                            std::string(message));
        };
    }
};

TEST(HourlyTask, CommandLinesAndAuditLines) {
    struct Case {
        std::string name, exe, action;
        int delete_exit;
        std::optional<int> create_exit;  // none: schtasks cannot start
        std::vector<std::string> audit;
    };
    const std::vector<Case> cases = {
        {"path with spaces, legacy task present",
         "  C:\\Program Files\\Orvexia\\orvexia.exe ",
         "\"C:\\Program Files\\Orvexia\\orvexia.exe\" --orvexia-background-sync",
         0,
         0,
         {"INFO|posture_task|removed legacy OrvexiaPortalPostureLogon",
          "INFO|posture_task|scheduled OrvexiaPortalPostureHourly"}},
        {"path without spaces, no legacy task",
         "C:\\Orvexia\\orvexia.exe",
         "\"C:\\Orvexia\\orvexia.exe\" --orvexia-background-sync",
         1,
         0,
         {"INFO|posture_task|scheduled OrvexiaPortalPostureHourly"}},
        {"creation refused",
         "C:\\o.exe",
         "\"C:\\o.exe\" --orvexia-background-sync",
         1,
         1,
         {"WARN|posture_task|create OrvexiaPortalPostureHourly: schtasks /Create "
          "OrvexiaPortalPostureHourly exit=Some(1) "
          "stderr=ERROR: Access is denied. stdout=out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessRunner runner;
        // Exit code 1 plays the missing legacy task: no "removed legacy" line is expected, yet the
        // creation must still follow.
        runner.script_output(tool::schtasks, k_delete, c.delete_exit, "", "");
        if (c.create_exit) {
            // The padding shows the trimming: " out \r\n" has to appear as "stdout=out" in the
            // WARN line.
            runner.script_output(tool::schtasks, create_args(c.action), *c.create_exit, " out \r\n",
                                 *c.create_exit ? "ERROR: Access is denied.\r\n" : "");
        }
        Capture audit;
        ensure_posture_hourly_task(runner, audit.sink(), c.exe);
        const auto calls = runner.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].args, k_delete);
        EXPECT_EQ(calls[1].args, create_args(c.action));
        EXPECT_EQ(calls[1].tool, tool::schtasks);
        EXPECT_EQ(audit.lines, c.audit);
    }
}

TEST(HourlyTask, SchtasksThatCannotStart) {
    FakeProcessRunner runner;  // nothing scripted: every spawn fails
    Capture audit;
    // Called directly because ensure_posture_hourly_task discards this error, so it could not be
    // seen there.
    EXPECT_EQ(remove_legacy_posture_logon_task(runner, audit.sink()).error(),
              "spawn schtasks delete: No such file or directory (os error 2)");
    ensure_posture_hourly_task(runner, audit.sink(), "/opt/orvexia");
    // One line for two failed starts: the deletion returns its error before it reaches the sink,
    // and only the creation turns its failure into a WARN.
    EXPECT_EQ(audit.lines,
              std::vector<std::string>{"WARN|posture_task|create OrvexiaPortalPostureHourly: spawn "
                                       "schtasks: No such file or directory (os error 2)"});
}

}  // namespace
}  // namespace orvexia
