/*
 * Exercises the coexistence steps against a fake tool runner, registry and drive. The fixture's
 * journal records tool runs and registry changes in order, so the tests can check both what
 * happened and what was left alone. The reboot command is driven through a real task runtime,
 * which also covers how failures inside the pool job reach the caller.
 */
#include "desktop/anticheat_coexistence.h"

#include <gtest/gtest.h>

#include "core/panic.h"
#include "desktop/desktop_test_fixture.h"

namespace orvexia {
namespace {

using testing::DesktopFixture;
using testing::k_delayed_task_run;

// These paths are relative to the fixture's drive; installing one there makes the detection report
// the matching product.
const std::string k_eac = "Windows/System32/drivers/EasyAntiCheat.sys";
const std::string k_battleye = "Windows/System32/drivers/BEDaisy.sys";
const std::string k_vgc = "Program Files/Riot Vanguard/vgc.exe";
// Journal text of the two service commands. It has to agree with the argument lists below, which
// are what the fake runner matches its scripted answers against.
const std::string k_config_run = "run sc config OrvexiaShieldGuardian start= demand";
const std::string k_stop_run = "run sc stop OrvexiaShieldGuardian";
const std::vector<std::string> k_config_args = {"config", "OrvexiaShieldGuardian",
                                                "start=", "demand"};
const std::vector<std::string> k_stop_args = {"stop", "OrvexiaShieldGuardian"};

TEST(RunSc, ReportsStartFailuresAndExitCodes) {
    testing::FakeProcessRunner tools;
    // Nothing is scripted for this call yet, so the fake runner answers as if the tool did not
    // exist.
    EXPECT_EQ(run_sc(tools, {"stop", "X"}).error(),
              "spawn sc: No such file or directory (os error 2)");
    // Success depends on the exit code alone: the word FAILED on standard output does not matter
    // when the code is 0.
    tools.script_output(tool::sc, {"stop", "X"}, 0,
                        "[SC] ControlService FAILED ignored on success");
    EXPECT_TRUE(run_sc(tools, {"stop", "X"}));
    // Only standard error reaches the message, with its surrounding blanks and line ends trimmed;
    // the standard output text given here is left out.
    tools.script_output(tool::sc, {"config", "X"}, 1060, "[SC] OpenService FAILED 1060",
                        "  \r\nno such service\r\n");
    EXPECT_EQ(run_sc(tools, {"config", "X"}).error(), "sc Some(1060) stderr=no such service");
    ProcessOutput killed;  // ended by a signal: no exit code
    killed.stderr_text = "bye ";
    tools.script(tool::sc, {"query", "X"}, killed);
    EXPECT_EQ(run_sc(tools, {"query", "X"}).error(), "sc None stderr=bye");
    ASSERT_FALSE(tools.calls().empty());
    EXPECT_EQ(tools.calls().back().tool, tool::sc);
}

TEST(AnticheatCoexistenceStatus, FollowsTheDetection) {
    DesktopFixture f;
    EXPECT_EQ(to_json_text(get_anticheat_coexistence_status(f.drive)),
              R"({"kernelAnticheatPresent":false,"detectedProducts":[],"gentleModeActive":false,)"
              R"("usesDelayedLogonLauncher":false})");
    // With two products present, both names are listed and the two flags derived from the list
    // turn true together.
    f.install(k_eac);
    f.install(k_vgc);
    EXPECT_EQ(
        to_json_text(get_anticheat_coexistence_status(f.drive)),
        R"({"kernelAnticheatPresent":true,"detectedProducts":["Easy Anti-Cheat","Riot Vanguard"],)"
        R"("gentleModeActive":true,"usesDelayedLogonLauncher":false})");
}

// Holds one desktop with its audit log and runtime. Member order matters: the audit log is built
// from the folders and the clock, and the seams refer to the desktop and the audit log, so those
// must be declared first.
class CoexistenceTest : public ::testing::Test {
  protected:
    CoexistenceTest() { EXPECT_TRUE(audit.init()); }
    std::string audit_text() {
        return testing::read_file(f.dir / "lad" / "Orvexia" / "logs" / "audit.log");
    }
    bool audited(const std::string& message) {
        // Matches from the tab before the level to the line end, so a message that is only part of
        // a longer one does not count.
        return audit_text().find("\tINFO\tvanguard_boot\t" + message + "\n") != std::string::npos;
    }
    void guardian_installed() {
        f.tools.script_output(tool::sc, k_config_args, 0, "[SC] ChangeServiceConfig SUCCESS");
        f.tools.script_output(tool::sc, k_stop_args, 0, "STOP_PENDING");
    }
    // Gives the stabilisation something to clear: the preference switched on, a run value, its
    // approval entry and the legacy run value. Individual tests then lower the elevation or add a
    // product as needed.
    void elevated_with_registration() {
        f.elevation.elevated = true;
        f.set_pref(k_pref_autostart_enabled, "1");
        f.put_run_value("\"C:\\Program Files\\Orvexia\\orvexia.exe\" --boot-safe");
        // The explicit lengths build a 12-byte value, one byte of 2 and eleven zero bytes; a plain
        // C string would stop at the first zero.
        f.put_approval(std::string("\x02", 1) + std::string(11, '\0'));
        f.registry.put(k_run_key, k_legacy_run_value_name,
                       {reg_type::sz, registry_text_bytes("old")});
        // Drops the entries made by this preparation, so that the journal afterwards shows just
        // what the code under test did.
        f.clear_journal();
    }

    DesktopFixture f;
    ManualClock clock;
    AuditLog audit{f.folders, clock};
    CoexistenceSeams seams{f.autostart, f.elevation, audit};
    TaskRuntime runtime{1, 1};
};

TEST_F(CoexistenceTest, BootProfileDoesNothingWithoutAProduct) {
    apply_kernel_ac_boot_profile(seams);
    // An empty journal shows that neither sc.exe nor the task tool was run and no registry value
    // was changed.
    EXPECT_TRUE(f.journal().empty());
    EXPECT_EQ(audit_text().find("vanguard_boot"), std::string::npos);
}

TEST_F(CoexistenceTest, BootProfileIsBestEffort) {
    f.install_vanguard();
    guardian_installed();
    apply_kernel_ac_boot_profile(seams);
    // Fixes the order as well as the set of steps: demand start first, then the stop, then the
    // task deletion.
    EXPECT_EQ(f.journal(),
              (std::vector<std::string>{k_config_run, k_stop_run, k_delayed_task_run}));
    EXPECT_TRUE(audited("applied kernel-AC profile: Guardian start=demand + stop (best-effort)"));

    // No Guardian service: both steps fail and the rest still happens.
    DesktopFixture g;
    // A second desktop gives a fresh journal and audit log, so the entries of the successful run
    // above cannot satisfy these checks.
    g.install(k_battleye);
    g.tools.script_output(tool::sc, k_config_args, 1060, "", "[SC] OpenService FAILED 1060");
    g.tools.script_output(tool::sc, k_stop_args, 1060, "", "[SC] OpenService FAILED 1060");
    AuditLog other{g.folders, clock};
    ASSERT_TRUE(other.init());
    apply_kernel_ac_boot_profile(CoexistenceSeams{g.autostart, g.elevation, other});
    EXPECT_EQ(g.journal(),
              (std::vector<std::string>{k_config_run, k_stop_run, k_delayed_task_run}));
    EXPECT_NE(testing::read_file(g.dir / "lad" / "Orvexia" / "logs" / "audit.log")
                  .find("applied kernel-AC profile"),
              std::string::npos);
}

// Without a product the job returns early, yet it counts as a success, so the command still goes
// on to switch autostart off. The missing config call shows that the service was left alone.
TEST_F(CoexistenceTest, StabiliseWithoutAProductStillSwitchesAutostartOff) {
    elevated_with_registration();
    EXPECT_EQ(runtime.block_on(stabilize_for_vanguard_reboot(runtime, seams)).value(),
              "no_kernel_ac");
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");
    EXPECT_FALSE(f.run_value());
    const auto journal = f.journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), k_config_run), 0);
}

TEST_F(CoexistenceTest, StabiliseUnelevatedChangesNothing) {
    elevated_with_registration();
    // Undoes the elevation set by the helper. With a product installed, the job now gets past the
    // detection and fails at the rights check.
    f.elevation.elevated = false;
    f.install_vanguard();
    guardian_installed();
    EXPECT_EQ(runtime.block_on(stabilize_for_vanguard_reboot(runtime, seams)).error(),
              k_admin_rights_required_text);
    // The service calls are scripted to succeed, so an empty journal means they were not
    // attempted, rather than attempted and failed.
    EXPECT_TRUE(f.journal().empty());
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1");
    EXPECT_TRUE(f.run_value());
}

// A failed config step must end the whole command. Two answers are scripted for the same arguments
// and used in turn: the first run sees exit code 1060, the second a tool that cannot start.
TEST_F(CoexistenceTest, StabiliseStopsWhenTheServiceCannotBeConfigured) {
    elevated_with_registration();
    f.install_vanguard();
    f.tools.script_output(tool::sc, k_config_args, 1060, "", "[SC] OpenService FAILED 1060:\r\n");
    f.tools.script(tool::sc, k_config_args,
                   std::unexpected(std::string("Permission denied (os error 13)")));
    EXPECT_EQ(runtime.block_on(stabilize_for_vanguard_reboot(runtime, seams)).error(),
              "sc Some(1060) stderr=[SC] OpenService FAILED 1060:");
    // The single entry shows that the service stop, the task deletion and the registry clean-up
    // were all skipped after the error.
    EXPECT_EQ(f.journal(), std::vector<std::string>{k_config_run});
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1");
    EXPECT_FALSE(audited("stabilize_for_reboot: Guardian demand+stop, autostart entries cleared"));

    // The next run cannot even start sc.exe.
    EXPECT_EQ(runtime.block_on(stabilize_for_vanguard_reboot(runtime, seams)).error(),
              "spawn sc: Permission denied (os error 13)");
}

TEST_F(CoexistenceTest, StabiliseClearsTheLogonStartInOrder) {
    elevated_with_registration();
    f.install_vanguard();
    f.tools.script_output(tool::sc, k_config_args, 0, "");
    // Stopping a service that is not running exits with 1062; the job ignores that, and the
    // command still ends with "ok".
    f.tools.script_output(tool::sc, k_stop_args, 1062, "",
                          "[SC] ControlService FAILED 1062");  // not running
    EXPECT_EQ(runtime.block_on(stabilize_for_vanguard_reboot(runtime, seams)).value(), "ok");
    const std::string run = std::string(k_run_key) + "\\",
                      approval = std::string(k_startup_approved_run_key) + "\\";
    const auto journal = f.journal();
    // The first six entries belong to the job and later ones come from switching autostart off.
    // Taking the smaller of 6 and the journal's size keeps a short journal from being read past
    // its end, so it fails the comparison instead.
    const std::vector<std::string> job(journal.begin(),
                                       journal.begin() + std::min<std::size_t>(6, journal.size()));
    // The service and task steps come before the registry, where the legacy run value goes first,
    // then the current one, then its approval entry.
    EXPECT_EQ(job, (std::vector<std::string>{k_config_run, k_stop_run, k_delayed_task_run,
                                             "delete " + run + "Orvexia",
                                             "delete " + run + "com.velmora.agent",
                                             "delete " + approval + "com.velmora.agent"}));
    EXPECT_TRUE(audited("stabilize_for_reboot: Guardian demand+stop, autostart entries cleared"));
    // Then autostart is switched off: the next logon does not start the agent.
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "0");
    EXPECT_FALSE(f.run_value());
    EXPECT_FALSE(f.registry.get(k_startup_approved_run_key, k_autostart_value_name));
}

// Stands in for a tool runner that breaks down instead of returning an error, so the panic unwinds
// out of the job. No return value is needed because `panic` does not come back.
class PanickingRunner final : public ProcessRunner {
  public:
    std::expected<ProcessOutput, std::string> run(const ProcessRequest&) override {
        panic("sc went away");
    }
};

TEST_F(CoexistenceTest, AFailedJobIsAJoinErrorAndLeavesAutostartAlone) {
    elevated_with_registration();
    // The product and the elevation are both needed here: without either, the job would return
    // before its first sc call and the runner would not be reached.
    f.install_vanguard();
    PanickingRunner runner;
    // Same desktop as the fixture, with only the runner exchanged. It must be a named object,
    // because the coexistence seams keep a reference to it while the task runs.
    const AutostartSeams autostart{f.registry, f.folders, runner, f.drive, f.err};
    const auto r = runtime.block_on(
        stabilize_for_vanguard_reboot(runtime, CoexistenceSeams{autostart, f.elevation, audit}));
    ASSERT_FALSE(r);
    // The prefix marks a job that did not finish, as opposed to one that returned an error, and
    // the panic's own text must still be found behind it.
    EXPECT_TRUE(r.error().starts_with("join: ")) << r.error();
    EXPECT_NE(r.error().find("sc went away"), std::string::npos) << r.error();
    EXPECT_EQ(f.pref(k_pref_autostart_enabled), "1");
}

}  // namespace
}  // namespace orvexia
