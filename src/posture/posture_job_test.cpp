/*
 * Tests the parallel collection against a sequential reference, and the collector's rule of one
 * run at a time. Special runners stand in for the tools: one holds its callers until five are
 * inside, one panics, and one finds no tools at all. The sharing test controls timing with a
 * promise, so a run stays open while further asks arrive.
 */
#include "posture/posture_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/panic.h"
#include "posture/binary_integrity.h"
#include "posture/probe_tool.h"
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
    // The order of these members matters: folders is built from dir, and seams holds references to
    // runner, clock, folders and err, so it comes last.
    FakeProcessRunner runner;
    ManualClock clock;
    TempDir dir;
    FixedKnownFolders folders{dir.path(), dir.path(), dir / "orvexia-agent"};
    std::ostringstream err;
    PostureSeams seams{runner, clock, folders, err};
    // Gives the integrity check an executable to hash; the folder holds no manifest.
    AbsentTools() { testing::write_file(dir / "orvexia-agent", "abc"); }
};

// Answers every tool like the scripted runner, but only once all five are
// running at the same time, and then the first-started last: the answers come
// back in the reverse of the one-after-the-other order.
class GatheringRunner final : public ProcessRunner {
  public:
    explicit GatheringRunner(ProcessRunner& replies) : replies_(replies) {}
    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        std::unique_lock lock(mutex_);
        requests_.push_back(request);
        // Order of arrival, 0 to 4. The count is never lowered, so once it reaches five the
        // condition below stays true for those still waking up.
        const int rank = running_++;
        all_running_.notify_all();
        // Waiting releases the lock so that the others can enter. Were the probes run one by one,
        // the first would wait ten seconds, find the count at 1 and leave gathered_ false for
        // good.
        gathered_ = all_running_.wait_for(lock, std::chrono::seconds(10), [&] {
            return running_ == 5;
        }) && gathered_;
        // Released before sleeping; otherwise the sleeps would queue up behind the lock and the
        // reversed order would be lost.
        lock.unlock();
        // The first to arrive sleeps 100 ms, the last 20 ms, so output written directly as probes
        // finish would come out in the wrong order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * (5 - rank)));
        return replies_.run(request);
    }
    bool gathered() const { return gathered_; }
    std::vector<ProcessRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    ProcessRunner& replies_;
    mutable std::mutex mutex_;
    std::condition_variable all_running_;
    std::vector<ProcessRequest> requests_;
    int running_ = 0;
    bool gathered_ = true;
};

// Called for the reference runner and for the one under test, so both collections see identical
// answers.
void script_answering_tools(FakeProcessRunner& runner) {
    runner.script_output(tool::netsh, {"advfirewall", "show", "allprofiles", "state"}, 0,
                         "Domain Profile Settings:\r\nState ON\r\n\r\nPrivate Profile "
                         "Settings:\r\nState OFF\r\n");
    // Three tools share the PowerShell executable and are told apart by the script in their
    // arguments.
    runner.script_output(tool::powershell, powershell_args(k_windows_update_script), 0,
                         "LastSearchSuccessDate : 12/15/2026 09:00:00\r\n");
    runner.script_output(tool::powershell, powershell_args(k_defender_script), 0, "True\r\n");
    // UAC's tool is missing: its fallback line must keep its place too.
    runner.script_output(tool::powershell, powershell_args(k_bitlocker_script), 0, "1\r\n");
}

TEST(PostureCollection, RunsTheProbesAtOnceAndReportsAsTheSequentialCollectionDoes) {
    AbsentTools host;
    // The reference: the same answers, one probe after the other.
    FakeProcessRunner reference;
    script_answering_tools(reference);
    std::ostringstream reference_err;
    PostureProbe expected;
    // The audit, the integrity check and the BitLocker check in turn, all writing to one stream,
    // give the expected text.
    expected.audit = run_vuln_audit(reference, host.clock, reference_err);
    expected.integrity = check_binary_integrity(host.folders, reference_err);
    expected.disk_encrypted = check_bitlocker(reference, reference_err);

    script_answering_tools(host.runner);
    GatheringRunner gathering(host.runner);
    // Replaces only the runner; the clock, folders and error stream are the host's, so the
    // timestamps and the hash match the reference.
    const PostureSeams seams{gathering, host.clock, host.folders, host.err};
    TaskRuntime runtime(1, 8);
    const auto probe = runtime.block_on(collect_posture(runtime, seams));
    runtime.shutdown();

    ASSERT_TRUE(probe) << probe.error();
    EXPECT_TRUE(gathering.gathered()) << "the five tools did not run at the same time";
    EXPECT_EQ(probe->audit, expected.audit);
    EXPECT_EQ(probe->integrity, expected.integrity);
    EXPECT_EQ(probe->disk_encrypted, expected.disk_encrypted);
    // Compares the complete text, so a line out of place fails even when the values agree.
    EXPECT_EQ(host.err.str(), reference_err.str());
    // Guards the comparison above: the missing UAC tool must really have produced its fallback
    // line.
    EXPECT_NE(host.err.str().find("UAC check failed"), std::string::npos);

    const auto requests = gathering.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests)
        EXPECT_EQ(r.priority, ProcessPriority::below_normal) << r.tool;
}

TEST(PostureSnapshotCommand, WithNoToolsEveryCheckReportsNotSecure) {
    AbsentTools host;
    // The real runner over the Windows tool paths, which do not exist here.
    SystemToolPaths paths(std::nullopt);
    std::unique_ptr<ProcessRunner> runner_owner = make_process_runner(paths);
    ProcessRunner& runner = *runner_owner;
    TaskRuntime runtime(1, 2);
    const PostureSeams seams{runner, host.clock, host.folders, host.err};
    PostureCollector collector(runtime, seams);
    const auto snapshot = runtime.block_on(get_security_posture_snapshot(collector));
    // Missing tools are no error for the command; they turn into false values in the snapshot.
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
        // The panic leaves the job as a failed outcome, which collect_posture returns as its
        // error.
        panic("probe failed");
    }
};

TEST(PostureSnapshotCommand, AJobThatCannotBeJoinedRejectsWithSpawnBlocking) {
    // A silent hook keeps the expected panic out of the test output; the nullptr at the end takes
    // it away again for later tests.
    set_panic_hook([](const PanicInfo&) {});
    PanickingRunner runner;
    ManualClock clock;
    FixedKnownFolders folders("/nonexistent", "/nonexistent");
    std::ostringstream err;
    TaskRuntime runtime(1, 1);
    const PostureSeams seams{runner, clock, folders, err};
    PostureCollector collector(runtime, seams);
    const auto snapshot = runtime.block_on(get_security_posture_snapshot(collector));
    ASSERT_FALSE(snapshot);
    // The prefix comes from the snapshot command, and the panic's own message must survive behind
    // it.
    EXPECT_TRUE(snapshot.error().starts_with("spawn_blocking: ")) << snapshot.error();
    EXPECT_NE(snapshot.error().find("probe failed"), std::string::npos) << snapshot.error();
    runtime.shutdown();
    set_panic_hook(nullptr);
}

// Asks that come while a run is under way share it; an ask after it ends
// measures anew.
TEST(PostureCollector, OneRunInFlightAndNothingKeptAfterIt) {
    TaskRuntime runtime(2, 4);
    std::atomic<int> runs = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto measure = [&] {
        // The run's number becomes its timestamp, so each result shows which run it came from.
        const int n = ++runs;
        // Holds the run open until the test releases it.
        released.wait();
        PostureProbe p;
        p.audit.audit_timestamp = n;
        return p;
    };
    PostureCollector collector(runtime, [&]() -> Task<PostureCollector::Outcome> {
        auto probe = co_await runtime.blocking(measure);
        if (!probe)
            co_return std::unexpected(probe.error());
        co_return *probe;
    });

    auto first = runtime.start(collector.collect());
    // Waits until the first run is really measuring, so that the next two asks arrive during it.
    while (runs.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto second = runtime.start(collector.collect());
    auto snapshot = runtime.start(get_security_posture_snapshot(collector));
    // Gives both tasks time to join the flight; released too early, the run could end first and
    // they would start another.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();

    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(snapshot.get().has_value());
    // Three asks, one of them through the snapshot command, led to one measurement.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(a->audit.audit_timestamp, 1);
    EXPECT_EQ(b->audit.audit_timestamp, 1);

    // The promise stays fulfilled, so this run passes the wait at once. Its count of 2 shows that
    // the earlier result was not reused.
    const auto later = runtime.block_on(collector.collect());
    ASSERT_TRUE(later);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(later->audit.audit_timestamp, 2);
    runtime.shutdown();
}

}  // namespace
}  // namespace orvexia
