#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "core/task_runtime.h"
#include "platform/clock.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "posture/posture_records.h"

namespace orvexia {

// What a posture collection needs of the operating system.
struct PostureSeams {
    ProcessRunner& runner;
    const Clock& clock;
    const KnownFolders& folders;
    std::ostream& err;
};

// The posture collection: the vulnerability audit, the self-integrity report and
// the BitLocker check, with its probes side by side on the blocking pool: the five
// tools and the hash of the executable run at once, so the collection takes about
// as long as its slowest probe. The values and the lines on `err` are those of
// the probes run one after the other in that order (each probe's lines are held until
// the probes before it have written theirs). A panicking probe gives its join
// error text; the lines of the probes after it are dropped.
Task<std::expected<PostureProbe, std::string>> collect_posture(TaskRuntime& runtime,
                                                               const PostureSeams& seams);

// One posture collection in flight: whoever asks while a run is under way (the
// snapshot command, a sync, the page's periodic sync) gets that run's result,
// so tools never pile up on a slow machine. Nothing is kept after a run ends:
// the next ask measures anew.
class PostureCollector {
  public:
    using Outcome = std::expected<PostureProbe, std::string>;
    using Run = std::function<Task<Outcome>()>;

    // Runs collect_posture over `seams`, which must outlive the collector.
    PostureCollector(TaskRuntime& runtime, const PostureSeams& seams);
    // Runs `run` instead (tests).
    PostureCollector(TaskRuntime& runtime, Run run);
    PostureCollector(const PostureCollector&) = delete;
    PostureCollector& operator=(const PostureCollector&) = delete;

    // The outcome of the run in flight, or of a new one. Error: the join error
    // text of a panicking probe.
    Task<Outcome> collect();

  private:
    struct Flight;
    Task<void> fly(std::shared_ptr<Flight> flight);

    TaskRuntime& runtime_;
    Run run_;
    std::mutex mutex_;
    std::shared_ptr<Flight> flight_;
};

// Page command `get_security_posture_snapshot`: measures anew (or joins the run
// in flight) and derives the snapshot. Error: "spawn_blocking: " + the join error.
Task<std::expected<PostureSnapshot, std::string>> get_security_posture_snapshot(
    PostureCollector& collector);

}  // namespace orvexia
