/*
 * Detects kernel anti-cheat products and makes the agent give way to them through sc.exe, the task
 * tool and the registry. The start-up profile carries on past failed service steps, while the
 * reboot command stops if the service cannot be reconfigured. That command runs its job on the
 * blocking pool and switches autostart off only after the job has succeeded.
 */
#include "desktop/anticheat_coexistence.h"

#include "desktop/anticheat_detection.h"
#include "text/trim.h"

namespace orvexia {
namespace {

std::expected<void, std::string> guardian_to_demand_start(ProcessRunner& runner) {
    // sc.exe expects the option name with its equals sign and the value as separate arguments, so
    // "start=" and "demand" must not be joined.
    return run_sc(runner, {"config", k_guardian_service, "start=", "demand"});
}

std::expected<void, std::string> stop_guardian(ProcessRunner& runner) {
    return run_sc(runner, {"stop", k_guardian_service});
}

}  // namespace

std::expected<void, std::string> run_sc(ProcessRunner& runner, std::vector<std::string> args) {
    ProcessRequest request;
    request.tool = tool::sc;
    request.args = std::move(args);
    // Two levels of failure follow: no output at all means the tool did not start, while an output
    // without success means it ran and exited badly or was ended early.
    auto out = runner.run(request);
    if (!out)
        return std::unexpected("spawn sc: " + out.error());
    if (out->success())
        return {};
    return std::unexpected("sc " + describe_exit_code(out->exit_code) +
                           " stderr=" + trim_unicode(out->stderr_text));
}

OrderedJson get_anticheat_coexistence_status(const SystemDrive& drive) {
    const auto products = detect_kernel_anticheat_products(drive);
    OrderedJson status = OrderedJson::object();
    status["kernelAnticheatPresent"] = !products.empty();
    status["detectedProducts"] = products;
    status["gentleModeActive"] = !products.empty();
    // The agent never starts through a delayed logon task; that task is only ever deleted.
    status["usesDelayedLogonLauncher"] = false;
    return status;
}

// Service errors are dropped on purpose: a machine without the Guardian service still gets the
// task deletion and the audit line. The audit line therefore records that the profile was
// attempted, not that each step worked.
void apply_kernel_ac_boot_profile(const CoexistenceSeams& s) {
    const AutostartSeams& a = s.autostart;
    if (detect_kernel_anticheat_products(a.drive).empty())
        return;
    (void)guardian_to_demand_start(a.runner);
    (void)stop_guardian(a.runner);
    if (!detect_kernel_anticheat_products(a.drive).empty())
        delete_delayed_logon_task(a.runner);
    s.audit.append("INFO", "vanguard_boot",
                   "applied kernel-AC profile: Guardian start=demand + stop (best-effort)");
}

std::expected<std::string, std::string> stabilize_for_reboot_job(const CoexistenceSeams& s) {
    const AutostartSeams& a = s.autostart;
    // Comes before the elevation check, so an unelevated caller on a machine without a product
    // gets "no_kernel_ac" and not the rights error.
    if (detect_kernel_anticheat_products(a.drive).empty())
        return "no_kernel_ac";
    if (!s.elevation.process_is_elevated())
        return std::unexpected(std::string(k_admin_rights_required_text));
    // This must succeed before anything is cleared: returning here leaves the task, the registry
    // entries and the audit log as they were.
    if (auto configured = guardian_to_demand_start(a.runner); !configured) {
        return std::unexpected(configured.error());
    }
    (void)stop_guardian(a.runner);
    if (!detect_kernel_anticheat_products(a.drive).empty())
        delete_delayed_logon_task(a.runner);
    remove_legacy_run_value(a.registry);
    delete_run_value(a.registry);
    delete_startup_approved_entry(a.registry);
    s.audit.append("INFO", "vanguard_boot",
                   "stabilize_for_reboot: Guardian demand+stop, autostart entries cleared");
    return "ok";
}

// `seams` is taken by value so that it lives in the coroutine's frame while the pool runs the
// lambdas that refer to it. The autostart seams, elevation and audit log inside it are still
// references, which the caller must keep alive until the task ends.
Task<std::expected<std::string, std::string>> stabilize_for_vanguard_reboot(
    TaskRuntime& runtime, CoexistenceSeams seams) {
    auto stabilize = [&seams] { return stabilize_for_reboot_job(seams); };
    auto job = co_await runtime.blocking(stabilize);
    // The outer result tells whether the job ran to its end, the inner one what it decided. Either
    // error returns before autostart is touched.
    if (!job)
        co_return std::unexpected("join: " + job.error());
    if (!*job)
        co_return std::unexpected(job->error());
    // "no_kernel_ac" too: after this command the next logon never starts the agent.
    auto disable = [&seams] { disable_autostart(seams.autostart); };
    co_await runtime.offload(disable);
    co_return std::move(**job);
}

}  // namespace orvexia
