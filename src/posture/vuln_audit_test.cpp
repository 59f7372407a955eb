/*
 * Checks the audit's probes and parsers against scripted tool replies in place of real Windows
 * tools. Table rows pair a reply with the finding expected from it; audit_with scripts that reply
 * for one tool, runs the whole audit and returns the result, while the other probes take their
 * fallback paths. Longer sample outputs, some of them Bulgarian, come from test data. BitLocker
 * and the order of calls are tested by driving the runner directly.
 */
#include "posture/vuln_audit.h"

#include <gtest/gtest.h>

#include <sstream>

#include "posture/probe_tool.h"
#include "posture/testdata.h"
#include "testing/fake_process_runner.h"

namespace orvexia {
namespace {

using testing::exited;
using testing::FakeProcessRunner;
using testing::posture_testdata;
using testing::timed_out;
using Reply = FakeProcessRunner::Reply;

const std::vector<std::string> k_netsh_args = {"advfirewall", "show", "allprofiles", "state"};
const std::vector<std::string> k_reg_args = {"query", k_uac_policy_key, "/v", "EnableLUA"};

// Stands for a tool that never ran: an error text in place of an output. The fallback tests below
// expect this text word for word.
Reply cannot_start() {
    return std::unexpected(std::string("No such file or directory (os error 2)"));
}

// An audit in which only one probe's tool answers; the others cannot start.
VulnAuditResult audit_with(const std::string& tool, const std::vector<std::string>& args,
                           const Reply& reply, std::string* err_text = nullptr) {
    FakeProcessRunner runner;
    // The arguments matter as much as the tool name, because the Windows Update and Defender
    // probes both run PowerShell and differ only in their script.
    runner.script(tool, args, reply);
    ManualClock clock;
    std::ostringstream err;
    VulnAuditResult result = run_vuln_audit(runner, clock, err);
    // Assigned rather than appended, so a test may reuse one string and see just the latest
    // audit's log.
    if (err_text != nullptr)
        *err_text = err.str();
    return result;
}

struct FirewallCase {
    const char* name;
    Reply reply;
    // The flags expected for the domain, private and public profiles, in that order.
    bool domain, priv, pub;
};

TEST(VulnAuditFirewall, EachProfileIsJudgedByItsOwnStateLine) {
    // A non-zero exit still counts as an answer, so those rows go through the parser, and empty
    // output leaves all profiles off. In the row without a private state line, the public header
    // closes the private section, so the ON after it is not credited to private. The timed-out row
    // carries an all-on text and must still give false, because output from an unfinished run is
    // not used.
    const FirewallCase cases[] = {
        {"en all on", exited(0, posture_testdata("netsh_state_en_all_on.txt")), true, true, true},
        {"en only public on", exited(0, posture_testdata("netsh_state_en_public_only.txt")), false,
         false, true},
        {"en all off", exited(0, posture_testdata("netsh_state_en_all_off.txt")), false, false,
         false},
        {"bg all on", exited(0, posture_testdata("netsh_state_bg_all_on.txt")), true, true, true},
        {"bg private off", exited(0, posture_testdata("netsh_state_bg_private_off.txt")), true,
         false, true},
        {"service stopped", exited(1, posture_testdata("netsh_state_en_service_stopped.txt")),
         false, false, false},
        {"empty output, non-zero exit", exited(1, "", "access denied"), false, false, false},
        {"state line missing for private",
         exited(0,
                "Domain Profile Settings:\r\nState ON\r\nPrivate Profile Settings:\r\n"
                "Public Profile Settings:\r\nState ON\r\n"),
         true, false, true},
        {"unknown state word", exited(0, "Domain Profile Settings:\r\nState   EIN\r\n"), false,
         false, false},
        {"cannot start", cannot_start(), false, false, false},
        {"timed out after printing", timed_out(posture_testdata("netsh_state_en_all_on.txt")),
         false, false, false},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same expectation
        // lines.
        SCOPED_TRACE(c.name);
        const VulnAuditResult r = audit_with(tool::netsh, k_netsh_args, c.reply);
        EXPECT_EQ(r.firewall.domain_enabled, c.domain);
        EXPECT_EQ(r.firewall.private_enabled, c.priv);
        EXPECT_EQ(r.firewall.public_enabled, c.pub);
    }
}

TEST(VulnAuditFirewall, KeepsRawOutputOrFallbackTextAndLogsByteLength) {
    const std::string bg = posture_testdata("netsh_state_bg_all_on.txt");
    std::string err;
    VulnAuditResult r = audit_with(tool::netsh, k_netsh_args, exited(0, bg), &err);
    // The raw text is kept whole, including its line endings; only the parser works on trimmed
    // lines.
    EXPECT_EQ(r.firewall.raw_output, bg);
    EXPECT_NE(err.find("[orvexia][vuln-audit] Firewall check OK — raw length=" +
                       std::to_string(bg.size()) + "\n"),
              std::string::npos);

    r = audit_with(tool::netsh, k_netsh_args, cannot_start(), &err);
    EXPECT_EQ(r.firewall.raw_output,
              "Fallback — netsh unavailable: No such file or directory (os error 2)");
    EXPECT_NE(err.find("Firewall check failed (No such file or directory (os error 2)), "
                       "returning fallback\n"),
              std::string::npos);

    // A timeout takes the same fallback path as a failed start and differs only in the reason
    // given.
    r = audit_with(tool::netsh, k_netsh_args, timed_out());
    EXPECT_EQ(r.firewall.raw_output, "Fallback — netsh unavailable: timed out after 60 s");
}

struct UpdateCase {
    const char* name;
    Reply reply;
    std::string last_check;
    std::uint32_t pending;
};

TEST(VulnAuditWindowsUpdate, LastSearchLineOrFallback) {
    const std::vector<std::string> args = powershell_args(k_windows_update_script);
    // Separates three outcomes that look alike. A run without a matching line gives "Unknown",
    // even when it failed and printed nothing; a matching line without a colon gives an empty
    // text; only a tool that could not start or timed out gives the fallback text with its count
    // of 2.
    const UpdateCase cases[] = {
        {"en", exited(0, posture_testdata("winupdate_en.txt")), "12/10/2026 3:04:05 PM", 0},
        {"bg", exited(0, posture_testdata("winupdate_bg.txt")), "10.12.2026 г. 15:04:05", 0},
        {"no lastsearch line", exited(0, "LastInstallationSuccessDate : 1/2/2026\r\n"), "Unknown",
         0},
        {"label in other case, no colon", exited(0, "LASTSEARCHSUCCESSDATE\r\n"), "", 0},
        {"failed run prints nothing", exited(1, "", "COM error"), "Unknown", 0},
        {"cannot start", cannot_start(), "Unable to query (test mode)", 2},
        {"timed out", timed_out(), "Unable to query (test mode)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VulnAuditResult r = audit_with(tool::powershell, args, c.reply);
        EXPECT_EQ(r.updates.last_check, c.last_check);
        EXPECT_EQ(r.updates.pending_count, c.pending);
    }
    const VulnAuditResult en =
        audit_with(tool::powershell, args, exited(0, posture_testdata("winupdate_en.txt")));
    // Trimming takes the whitespace around the text but leaves the line break and the column
    // padding inside it.
    EXPECT_EQ(en.updates.details,
              "LastSearchSuccessDate       : 12/10/2026 3:04:05 PM\r\n"
              "LastInstallationSuccessDate : 12/9/2026 11:20:41 AM");
    const VulnAuditResult fallback = audit_with(tool::powershell, args, cannot_start());
    EXPECT_EQ(fallback.updates.details,
              "Fallback data — PowerShell unavailable: No such file or directory (os error 2)");
}

struct FlagCase {
    const char* name;
    Reply reply;
    bool expected;
};

TEST(VulnAuditDefender, RealTimeProtectionFlag) {
    // The timed-out row has already printed "True" and must still be false. When Defender is
    // absent, stdout is empty and the message on stderr is not searched.
    const FlagCase cases[] = {
        {"True", exited(0, "True\r\n"), true},
        {"False", exited(0, "False\r\n"), false},
        {"Defender absent: error on stderr only", exited(1, "", "Get-MpComputerStatus : ..."),
         false},
        {"cannot start", cannot_start(), false},
        {"timed out", timed_out("True"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audit_with(tool::powershell, powershell_args(k_defender_script), c.reply)
                      .antivirus_active,
                  c.expected);
    }
}

TEST(VulnAuditUac, EnableLuaIsReadAsANumber) {
    // Two rows guard against a plain text search for "0x1": it would also hit 0x10, which is 16,
    // and the lines of other values. "EnableLUAx" fails the comparison with the full name, and
    // "Other" has both the wrong name and the wrong type.
    const FlagCase cases[] = {
        {"0x1", exited(0, posture_testdata("reg_enablelua_0x1.txt")), true},
        {"0x0", exited(0, posture_testdata("reg_enablelua_0x0.txt")), false},
        {"0x10 is not on", exited(0, posture_testdata("reg_enablelua_0x10.txt")), false},
        {"value missing (bg)",
         exited(1, "", posture_testdata("reg_enablelua_missing_bg.stderr.txt")), false},
        {"0x1 elsewhere in the text",
         exited(0, "    EnableLUAx    REG_DWORD    0x1\r\n    Other    REG_SZ    0x1\r\n"), false},
        {"cannot start", cannot_start(), false},
        {"timed out", timed_out(posture_testdata("reg_enablelua_0x1.txt")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audit_with(tool::reg, k_reg_args, c.reply).uac_enabled, c.expected);
    }
    // The flag alone cannot tell a value that was read from one that was rejected, so the parser
    // is called directly: 0x10 must come back as 16, and "0xzz" as absent because no hex digit
    // follows the prefix.
    EXPECT_EQ(parse_enable_lua(posture_testdata("reg_enablelua_0x10.txt")), 16u);
    EXPECT_EQ(parse_enable_lua("    EnableLUA    REG_DWORD    0xzz\r\n"), std::nullopt);
}

TEST(BitLocker, ProtectionStatusOfDriveC) {
    // Both the word and the number are accepted, in either case and with padding. Any other text,
    // and every failure, must read as not protected.
    const FlagCase cases[] = {
        {"On", exited(0, "On\r\n"), true},
        {"1", exited(0, "1"), true},
        {"on padded", exited(0, "  on  \r\n"), true},
        {"Off", exited(0, "Off\r\n"), false},
        {"0", exited(0, "0\r\n"), false},
        {"other word", exited(0, "Unknown\r\n"), false},
        {"empty, failed", exited(1, "", "Get-BitLockerVolume : access denied"), false},
        {"cannot start", cannot_start(), false},
        {"timed out", timed_out("On"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runner for each row keeps one row's scripted reply from answering the next.
        FakeProcessRunner runner;
        runner.script(tool::powershell, powershell_args(k_bitlocker_script), c.reply);
        std::ostringstream err;
        EXPECT_EQ(check_bitlocker(runner, err), c.expected);
    }
}

TEST(VulnAudit, RunsFourToolsInOrderWithTimeoutsAndStampsTheStart) {
    // Only netsh and reg are scripted. The two PowerShell probes fail to start, which shows that a
    // failed probe does not stop the ones after it and explains av=false in the closing line.
    FakeProcessRunner runner;
    runner.script(tool::netsh, k_netsh_args,
                  exited(0, posture_testdata("netsh_state_en_all_on.txt")));
    runner.script(tool::reg, k_reg_args, exited(0, posture_testdata("reg_enablelua_0x1.txt")));
    ManualClock clock(SystemTime{} + std::chrono::milliseconds(1'765'000'000'123));
    std::ostringstream err;
    const VulnAuditResult r = run_vuln_audit(runner, clock, err);

    // Fetched before the second audit below, so that exactly the four calls of the first one are
    // counted.
    const auto calls = runner.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].tool, tool::netsh);
    // Calls 1 and 2 use the same tool, so their order is checked by the script they pass.
    EXPECT_EQ(calls[1].args, powershell_args(k_windows_update_script));
    EXPECT_EQ(calls[2].args, powershell_args(k_defender_script));
    EXPECT_EQ(calls[3].tool, tool::reg);
    for (const auto& call : calls)
        EXPECT_EQ(call.timeout, k_posture_tool_timeout);

    // The clock stands still during the test, so the stamp equals the start time to the
    // millisecond.
    EXPECT_EQ(r.audit_timestamp, 1'765'000'000'123u);
    EXPECT_NE(err.str().find("[orvexia][vuln-audit] Audit complete — firewall(d=true,pr=true,"
                             "pu=true) av=false uac=true\n"),
              std::string::npos);

    // The timestamp is unsigned, so a clock five seconds before 1970 has to give 0 and not wrap
    // round to a huge number.
    ManualClock before_epoch(SystemTime{} - std::chrono::seconds(5));
    EXPECT_EQ(run_vuln_audit(runner, before_epoch, err).audit_timestamp, 0u);
}

}  // namespace
}  // namespace orvexia
