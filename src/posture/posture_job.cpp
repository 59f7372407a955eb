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

std::expected<PostureSnapshot, std::string> get_security_posture_snapshot(
    TaskRuntime& runtime, const PostureSeams& seams) {
    auto probe = runtime.run_blocking([&seams] { return posture_audit_blocking_task(seams); });
    if (!probe)
        return std::unexpected("spawn_blocking: " + probe.error());
    return derive_posture_snapshot(*probe);
}

}  // namespace orvexia
