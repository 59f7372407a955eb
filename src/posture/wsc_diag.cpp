/*
 * Runs a PowerShell script through a process runner and uses it, when an environment switch is on,
 * to log the antivirus inventory from a background thread. Control goes from the switch test to
 * the thread body, which waits, runs the script and turns its result or its error text into a
 * single line for two outputs.
 */
#include "posture/wsc_diag.h"

#include <fmt/format.h>

#include "posture/probe_tool.h"
#include "text/trim.h"

namespace orvexia {

std::expected<std::string, std::string> run_powershell(ProcessRunner& runner,
                                                       const std::string& script) {
    ProcessRequest request;
    request.tool = tool::powershell;
    request.args = powershell_args(script);
    request.timeout = k_posture_tool_timeout;
    auto output = runner.run(request);
    if (!output)
        return std::unexpected("spawn powershell: " + output.error());
    // Tested ahead of the exit code, so that a timeout is reported as such whatever exit code
    // comes with it.
    if (output->timed_out) {
        return std::unexpected(
            fmt::format("powershell timed out after {} s",
                        std::chrono::duration_cast<std::chrono::seconds>(request.timeout).count()));
    }
    if (output->exit_code != 0) {
        return std::unexpected("powershell exit=" + describe_exit_code(output->exit_code) +
                               " stderr=" + trim_unicode(output->stderr_text));
    }
    return trim_unicode(output->stdout_text);
}

void wsc_antivirus_inventory(const WscDiagSeams& seams) {
    seams.clock.sleep_for(std::chrono::seconds(3));
    auto inventory = run_powershell(seams.runner, k_wsc_inventory_script);
    const std::string line = inventory
                                 ? "[ORVEXIA_WSC_DIAG] AntivirusProduct inventory: " + *inventory
                                 : "[ORVEXIA_WSC_DIAG] inventory failed: " + inventory.error();
    seams.panic_log.append(line);
    seams.err << line + "\n" << std::flush;
}

bool maybe_start_wsc_diag(const Env& env, const WscDiagSeams& seams,
                          const ThreadStarter& start_thread) {
    if (!env_switch_on(env, k_wsc_diag_switch))
        return false;
    // The lambda copies the struct, but its members are references: the runner, clock, panic log
    // and stream must outlive the thread.
    start_thread("wsc-diag", [seams] { wsc_antivirus_inventory(seams); });
    return true;
}

}  // namespace orvexia
