#include "posture/posture_job.h"

#include "posture/binary_integrity.h"
#include "posture/vuln_audit.h"

namespace orvexia {

PostureProbe posture_audit_blocking_task(const PostureSeams& seams) {
    PostureProbe probe;
    probe.audit = run_vuln_audit(seams.runner, seams.clock, seams.err);
    probe.integrity = check_binary_integrity(seams.folders, seams.err);
    probe.disk_encrypted = check_bitlocker(seams.runner, seams.err);
    return probe;
}

Task<std::expected<PostureSnapshot, std::string>> get_security_posture_snapshot(
    TaskRuntime& runtime, PostureSeams seams) {
    auto job = [&seams] { return posture_audit_blocking_task(seams); };
    auto probe = co_await runtime.blocking(job);
    if (!probe)
        co_return std::unexpected("spawn_blocking: " + probe.error());
    co_return derive_posture_snapshot(*probe);
}

}  // namespace orvexia
