#include "posture/posture_job.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/panic.h"
#include "posture/testdata.h"
#include "posture/vuln_audit.h"
#include "testing/fake_process_runner.h"

namespace orvexia {
namespace {

using testing::exited;
using testing::FakeProcessRunner;
using testing::TempDir;

// A runner whose tools are all missing, as on this machine without stand-ins.
struct AbsentTools {
    FakeProcessRunner runner;
    ManualClock clock;
    TempDir dir;
    FixedKnownFolders folders{dir.path(), dir.path(), dir / "orvexia-agent"};
    std::ostringstream err;
    PostureSeams seams{runner, clock, folders, err};
    AbsentTools() { testing::write_file(dir / "orvexia-agent", "abc"); }
};

TEST(PostureJob, RunsTheFiveToolsInOrderAndHashesBeforeBitLocker) {
    AbsentTools host;
    const PostureProbe probe = posture_audit_blocking_task(host.seams);
    const auto calls = host.runner.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].tool, tool::netsh);
    EXPECT_EQ(calls[1].args.back(), k_windows_update_script);
    EXPECT_EQ(calls[2].args.back(), k_defender_script);
    EXPECT_EQ(calls[3].tool, tool::reg);
    EXPECT_EQ(calls[4].args.back(), k_bitlocker_script);
    const std::string err = host.err.str();
    EXPECT_LT(err.find("UAC check failed"), err.find("[orvexia][integrity] Binary SHA-256"));
    EXPECT_LT(err.find("[orvexia][integrity] Binary SHA-256"), err.find("BitLocker check failed"));
    EXPECT_EQ(probe.integrity.status_code, "manifest_missing");
}

TEST(PostureSnapshotCommand, WithNoToolsEveryCheckReportsNotSecure) {
    AbsentTools host;
    // The real runner over the Windows tool paths, which do not exist here.
    SystemToolPaths paths(std::nullopt);
    PosixProcessRunner runner(paths);
    TaskRuntime runtime(1, 2);
    const auto snapshot = runtime.block_on(
        get_security_posture_snapshot(runtime, {runner, host.clock, host.folders, host.err}));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (PostureSnapshot{.firewall_ok = false,
                                          .antivirus_active = false,
                                          .updates_ok = false,
                                          .disk_encrypted = false,
                                          .uac_enabled = false,
                                          .integrity_ok = false,
                                          .integrity_dev_mode = true,
                                          .integrity_status_code = "manifest_missing"}));
    runtime.shutdown();
}

// Panics inside the job, as a broken invariant in a probe would.
class PanickingRunner final : public ProcessRunner {
  public:
    std::expected<ProcessOutput, std::string> run(const ProcessRequest&) override {
        panic("probe failed");
    }
};

TEST(PostureSnapshotCommand, AJobThatCannotBeJoinedRejectsWithSpawnBlocking) {
    set_panic_hook([](const PanicInfo&) {});
    PanickingRunner runner;
    ManualClock clock;
    FixedKnownFolders folders("/nonexistent", "/nonexistent");
    std::ostringstream err;
    TaskRuntime runtime(1, 1);
    const auto snapshot =
        runtime.block_on(get_security_posture_snapshot(runtime, {runner, clock, folders, err}));
    ASSERT_FALSE(snapshot);
    EXPECT_TRUE(snapshot.error().starts_with("spawn_blocking: ")) << snapshot.error();
    EXPECT_NE(snapshot.error().find("probe failed"), std::string::npos) << snapshot.error();
    runtime.shutdown();
    set_panic_hook(nullptr);
}

}  // namespace
}  // namespace orvexia
