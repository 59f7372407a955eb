#pragma once

#include <expected>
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

// The vulnerability audit, the self-integrity report and the BitLocker check, in
// that order. Never fails; blocks for as long as the tools run, so callers run it
// on the blocking pool.
PostureProbe posture_audit_blocking_task(const PostureSeams& seams);

// Page command `get_security_posture_snapshot`: measures anew on the blocking
// pool and derives the snapshot. Error: "spawn_blocking: " + the join error.
Task<std::expected<PostureSnapshot, std::string>> get_security_posture_snapshot(
    TaskRuntime& runtime, PostureSeams seams);

}  // namespace orvexia
