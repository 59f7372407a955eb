/*
 * Keeps the hourly background sync registered with the Windows task scheduler by running schtasks
 * twice, first to delete the older logon task, then to create the hourly one. The deletion's
 * result never stops the creation. Failures of the creation reach only the audit sink, not the
 * caller.
 */
#include "portal/hourly_task.h"

#include "text/trim.h"

namespace orvexia {

std::string hourly_task_action(std::string_view executable_path) {
    // Without the quotes a path such as C:\Program Files\Orvexia\orvexia.exe would break at its
    // space.
    return "\"" + trim_unicode(executable_path) + "\" --orvexia-background-sync";
}

std::expected<void, std::string> remove_legacy_posture_logon_task(ProcessRunner& runner,
                                                                  const AuditSink& audit) {
    ProcessRequest request;
    request.tool = tool::schtasks;
    request.args = {"/Delete", "/F", "/TN", k_legacy_logon_task_name};
    auto out = runner.run(request);
    if (!out)
        return std::unexpected("spawn schtasks delete: " + out.error());
    // A non-zero exit, as when the task does not exist, still counts as success and leaves no
    // audit line.
    if (out->success() && audit) {
        audit("INFO", "posture_task", std::string("removed legacy ") + k_legacy_logon_task_name);
    }
    return {};
}

void ensure_posture_hourly_task(ProcessRunner& runner, const AuditSink& audit,
                                std::string_view executable_path) {
    (void)remove_legacy_posture_logon_task(runner, audit);
    ProcessRequest request;
    request.tool = tool::schtasks;
    request.args = {
        "/Create", "/F",     "/TN", k_hourly_task_name, "/TR", hourly_task_action(executable_path),
        "/SC",     "HOURLY", "/RL", "LIMITED",          "/MO", "1"};
    // Stays empty only if schtasks started and exited successfully; the choice between INFO and
    // WARN rests on that.
    std::string failure;
    auto out = runner.run(request);
    if (!out) {
        failure = "spawn schtasks: " + out.error();
    } else if (!out->success()) {
        failure = std::string("schtasks /Create ") + k_hourly_task_name +
                  " exit=" + describe_exit_code(out->exit_code) +
                  " stderr=" + trim_unicode(out->stderr_text) +
                  " stdout=" + trim_unicode(out->stdout_text);
    }
    // An empty sink loses only the report: both commands have run by now.
    if (!audit)
        return;
    if (failure.empty()) {
        audit("INFO", "posture_task", std::string("scheduled ") + k_hourly_task_name);
    } else {
        audit("WARN", "posture_task", std::string("create ") + k_hourly_task_name + ": " + failure);
    }
}

}  // namespace orvexia
