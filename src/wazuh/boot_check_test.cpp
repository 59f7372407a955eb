/*
 * Runs the boot check against scripted processes, a manual clock and a fake verifier, so that no
 * real service or installer is touched and no case waits out its delays. Each table row gives the
 * replies of the service query, the installer's size, the msiexec result and the verifier's
 * refusal, and then what must come out: error text, audit line, sleeps and whether msiexec was
 * called. A second test calls install_wazuh_msi directly for a service that already exists.
 */
#include "wazuh/boot_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::call_lines;
using testing::exited;
using testing::FakeProcessRunner;
using testing::k_net_start;
using testing::k_running_output;
using testing::k_sc_query;
using testing::k_stopped_output;

using Reply = FakeProcessRunner::Reply;
// The reply that the cases use for a service that does not exist.
const Reply k_missing = exited(36, "FAILED 1060");
const Reply k_stopped = exited(0, k_stopped_output);
// Searched for as a part of the log, so whatever stands before the level on that line does not
// matter.
const std::string k_audit_line = "\tINFO\twazuh\tWazuhSvc running or started at boot";

// Runs `body` on its own thread and moves the manual clock on whenever it sleeps.
void drive(ManualClock& clock, const std::function<void()>& body) {
    // Written by the worker and polled by the calling thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    while (!done) {
        // The wait is short so that `done` is looked at again soon: after its last sleep the body
        // ends without another sleeper, and a wait without limit would hang here.
        if (clock.wait_for_sleepers(1, std::chrono::milliseconds(5)))
            clock.advance_to_next();
    }
    worker.join();
}

// Rows may leave out `runs_msiexec`, the last field, which then means that no msiexec call is
// expected.
struct BootCase {
    std::string label;
    bool boot_safe = false;
    std::vector<Reply> queries;                    // sc query replies in order; the last repeats
    std::optional<std::uintmax_t> installer_size;  // none: the resource cannot be resolved
    // None: no reply is set up for msiexec, and the attempt to run it fails with an operating
    // system error.
    std::optional<Reply> msiexec;
    std::optional<std::string> refusal;  // of the verifier
    std::string err;
    bool audit = false;
    std::vector<Millis> delays;
    // Tells whether a call is made, not whether it succeeds: it is also true for the row in which
    // msiexec cannot start.
    bool runs_msiexec = false;
};

TEST(WazuhBootCheck, Table) {
    using std::chrono::seconds;
    const std::string bad_msi =
        "[orvexia] Wazuh agent MSI install failed: Липсва валиден wazuh-agent.msi в папката "
        "resources до програмата (тази компилация не го съдържа; при активиране инсталаторът се "
        "изтегля от хранилището с пакети на Wazuh).\n";
    // The order of the query replies decides each path. With missing, missing, stopped, the first
    // answers the ensure step, the second the first look and the third the look after 10 seconds,
    // so the sleeps are 5 s and 10 s and nothing is installed. In the last row the ensure step
    // uses two replies and fails on the second; the third shows an installed service, so the check
    // ends after the 5 s sleep alone.
    const std::vector<BootCase> cases = {
        {"boot-safe: ensure only, a missing service is never installed",
         true,
         {k_missing},
         100'000,
         exited(0),
         std::nullopt,
         "",
         false,
         {seconds(45)}},
        {"boot-safe: a stopped service is started and logged",
         true,
         {k_stopped},
         100'000,
         exited(0),
         std::nullopt,
         "",
         true,
         {seconds(45)}},
        {"installed and stopped: started, logged, no install",
         false,
         {k_stopped},
         100'000,
         exited(0),
         std::nullopt,
         "",
         true,
         {seconds(5)}},
        {"running: logged",
         false,
         {exited(0, k_running_output)},
         100'000,
         exited(0),
         std::nullopt,
         "",
         true,
         {seconds(5)}},
        {"shows up on the second look: not installed again",
         false,
         {k_missing, k_missing, k_stopped},
         100'000,
         exited(0),
         std::nullopt,
         "",
         false,
         {seconds(5), seconds(10)}},
        {"resource cannot be resolved",
         false,
         {k_missing},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "[orvexia] Could not resolve bundled wazuh-agent.msi: no resource folder\n",
         false,
         {seconds(5), seconds(10)}},
        {"installer of exactly 100,000 bytes is installed",
         false,
         {k_missing},
         100'000,
         exited(0),
         std::nullopt,
         "",
         false,
         {seconds(5), seconds(10)},
         true},
        {"installer of 99,999 bytes is refused",
         false,
         {k_missing},
         99'999,
         exited(0),
         std::nullopt,
         bad_msi,
         false,
         {seconds(5), seconds(10)}},
        {"msiexec fails",
         false,
         {k_missing},
         100'000,
         exited(1603),
         std::nullopt,
         "[orvexia] Wazuh agent MSI install failed: msiexec завърши с код 1603\n",
         false,
         {seconds(5), seconds(10)},
         true},
        {"msiexec cannot start",
         false,
         {k_missing},
         100'000,
         std::nullopt,
         std::nullopt,
         "[orvexia] Wazuh agent MSI install failed: No such file or directory (os error 2)\n",
         false,
         {seconds(5), seconds(10)},
         true},
        {"unverified installer is not run",
         false,
         {k_missing},
         100'000,
         exited(0),
         std::string("SHA-256 00 is not allowed"),
         "[orvexia] Wazuh agent MSI install failed: installer verification failed: SHA-256 00 is "
         "not "
         "allowed\n",
         false,
         {seconds(5), seconds(10)}},
        {"ensure fails: reported, and the check goes on",
         false,
         {k_stopped, std::unexpected(std::string("access denied")), k_stopped},
         100'000,
         exited(0),
         std::nullopt,
         "[orvexia] ensure WazuhSvc: query WazuhSvc: access denied\n",
         false,
         {seconds(5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempDir dir;
        ManualClock clock;
        FakeProcessRunner runner;
        for (const auto& q : c.queries)
            runner.script(tool::sc, k_sc_query, q);
        runner.script_output(tool::net, k_net_start, 0, "");
        const auto msi = dir / "resources" / "wazuh-agent.msi";
        // The size is exact because the content is that many letters. Without a size no file is
        // written, and the inputs carry an error instead of a path.
        if (c.installer_size)
            testing::write_file(msi, std::string(*c.installer_size, 'M'));
        std::vector<std::string> started;  // what msiexec read from the path it was given
        if (c.msiexec) {
            // Reads the file during the call, while install_wazuh_msi still holds it, so a launch
            // path that cannot be read at that moment would show up. The reply is captured by
            // value, the list by reference.
            runner.respond(tool::msiexec, [&started, reply = *c.msiexec](const ProcessRequest& r) {
                started.push_back(testing::read_file(r.args.at(1)));
                return reply;
            });
        }
        testing::FakeVerifier verifier(c.refusal);
        testing::FixedProgramFiles folders(dir / "x86", dir / "pf");
        // One runner fills the first two places, so its call list shows the calls made through
        // either.
        WazuhSystem system{runner, runner, clock, folders, verifier};
        FixedKnownFolders known(dir / "lad", dir / "tmp");
        AuditLog audit(known, clock);
        ASSERT_TRUE(audit.init());
        std::ostringstream err;

        WazuhBootCheckInputs inputs;
        // wazuh_boot_check does not derive the delay from `boot_safe`; the caller has to set both
        // to match.
        inputs.delay = c.boot_safe ? std::chrono::seconds(45) : std::chrono::seconds(5);
        inputs.boot_safe = c.boot_safe;
        inputs.installer = c.installer_size ? std::expected<std::filesystem::path, std::string>(msi)
                                            : std::unexpected(std::string("no resource folder"));
        // The check sleeps on the manual clock, so it must run under drive; called directly, it
        // would have nobody to move the time on.
        drive(clock, [&] { wazuh_boot_check(system, audit, err, inputs); });

        EXPECT_EQ(err.str(), c.err);
        const std::string log = testing::read_file(dir / "lad" / "Orvexia" / "logs" / "audit.log");
        EXPECT_EQ(log.find(k_audit_line) != std::string::npos, c.audit) << log;
        // Comparing the whole list also shows which looks were taken: a 10 s entry appears only
        // when the first look found no service.
        EXPECT_EQ(clock.requested_delays(), c.delays);

        const auto calls = runner.calls();
        const auto msiexec = std::find_if(calls.begin(), calls.end(), [](const ProcessRequest& r) {
            return r.tool == tool::msiexec;
        });
        // An assertion rather than an expectation, so that a wrong result ends the test before the
        // call's details are examined.
        ASSERT_EQ(msiexec != calls.end(), c.runs_msiexec);
        if (msiexec != calls.end()) {
            EXPECT_TRUE(msiexec->inherit_streams);  // the silent install shows its own output
            // The verifier must have seen the resource path once. The path given to msiexec comes
            // from launch_path() and may differ, so it is not compared; the content read through
            // it is, further down.
            EXPECT_EQ(verifier.seen, std::vector<std::filesystem::path>{msi});
            EXPECT_EQ(msiexec->args[0], "/i");
            // Skips "/i" and the path, leaving the two switches that make the install silent and
            // suppress a restart.
            EXPECT_EQ(std::vector<std::string>(msiexec->args.begin() + 2, msiexec->args.end()),
                      (std::vector<std::string>{"/qn", "/norestart"}));
            if (c.msiexec) {
                EXPECT_EQ(started, std::vector<std::string>{testing::read_file(msi)});
            }
        }
    }
}

// The path does not exist, so success shows that the service query comes before any look at the
// file. The call list must hold that single query and no msiexec.
TEST(InstallWazuhMsi, InstalledServiceNeedsNothing) {
    FakeProcessRunner runner;
    runner.script(tool::sc, k_sc_query, k_stopped);
    testing::RecordingClock clock;
    testing::FakeVerifier verifier;
    testing::FixedProgramFiles folders(std::nullopt, std::nullopt);
    WazuhSystem system{runner, runner, clock, folders, verifier};
    EXPECT_TRUE(install_wazuh_msi(system, "/nonexistent.msi"));
    EXPECT_EQ(call_lines(runner), std::vector<std::string>{"sc query WazuhSvc"});
}

}  // namespace
}  // namespace orvexia
