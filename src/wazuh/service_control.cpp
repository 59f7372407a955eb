/*
 * Queries, starts and restarts the service by running command-line tools and judging their exit
 * codes and output. Both ensure functions end in one shared path that queries and then starts if
 * needed; they differ in how they get the operation lock, and one asks a gate first. The restart
 * and the plain start take no lock themselves.
 */
#include "wazuh/service_control.h"

#include "text/lower.h"
#include "text/trim.h"
#include "wazuh/operation_lock.h"

namespace orvexia {
namespace {

// An error here means the tool gave no result at all. A tool that ran and failed still returns its
// output, so callers have to check the exit code or success() as well.
std::expected<ProcessOutput, std::string> run_tool(ProcessRunner& tools, const char* tool,
                                                   const char* verb) {
    ProcessRequest request;
    request.tool = tool;
    request.args = {verb, k_wazuh_service};
    return tools.run(request);
}

std::expected<ProcessOutput, std::string> query(ProcessRunner& tools) {
    return run_tool(tools, tool::sc, "query");
}

// A run killed at its time-out has no useful exit code; say so in the error text.
std::string stderr_of(const ProcessOutput& out) {
    return out.timed_out ? out.stderr_text + "(timed out)" : out.stderr_text;
}

// The caller holds the operation lock. The service is queried twice: a failure of the first query
// reads as "not installed" and gives false, while a second query that cannot run is an error.
std::expected<bool, std::string> ensure_started(ProcessRunner& tools) {
    if (!wazuh_service_installed(tools))
        return false;
    auto state = query(tools);
    if (!state)
        return std::unexpected("query WazuhSvc: " + state.error());
    // Either stream and any exit code: "running" anywhere means there is nothing to do.
    const std::string seen =
        to_lower_unicode(state->stdout_text) + " " + to_lower_unicode(state->stderr_text);
    if (seen.find("running") != std::string::npos)
        return true;
    auto start = run_tool(tools, tool::net, "start");
    if (!start)
        return std::unexpected("start WazuhSvc: " + start.error());
    if (!start->success()) {
        // The streams are trimmed but keep their letter case, unlike the lower-cased copy used for
        // the search above.
        return std::unexpected("WazuhSvc start failed: " + trim_unicode(start->stdout_text) + " " +
                               trim_unicode(stderr_of(*start)));
    }
    return true;
}

}  // namespace

bool wazuh_service_installed(ProcessRunner& tools) {
    auto out = query(tools);
    // The time-out is tested apart from the exit code, so a killed query does not count as
    // installed even if its code reads 0.
    return out && !out->timed_out && out->exit_code == 0;
}

bool get_wazuh_service_running_cmd(ProcessRunner& tools) {
    auto out = query(tools);
    if (!out || !out->success())
        return false;
    // Only standard output counts here. A query that exits with 0 and says "RUNNING" on standard
    // error is installed but not running, though ensure_started() would take it as running.
    return to_lower_unicode(out->stdout_text).find("running") != std::string::npos;
}

std::expected<bool, std::string> ensure_wazuh_service_started(ProcessRunner& tools) {
    // Held across the queries and the start, so no other holder of the lock can act between them.
    std::lock_guard lock(wazuh_operation_lock());
    return ensure_started(tools);
}

std::expected<bool, std::string> ensure_wazuh_service_running_cmd(
    ProcessRunner& tools, const std::function<bool()>& boot_safe_gate) {
    if (!boot_safe_gate())
        return false;
    // This runs on the window's thread: while an install holds the lock (across
    // msiexec, for minutes) the service is not ensured now; the page asks again.
    std::unique_lock lock(wazuh_operation_lock(), std::defer_lock);
    // Giving up returns false, the same answer as for a closed gate or a service that is not
    // installed; the caller cannot tell them apart.
    if (!lock.try_lock_for(k_page_lock_wait))
        return false;
    return ensure_started(tools);
}

std::expected<void, std::string> restart_wazuh_service(ProcessRunner& tools, Clock& clock) {
    auto stop = run_tool(tools, tool::net, "stop");
    // Only a stop that could not be run ends the restart here, before the pause and the start; its
    // exit code is not looked at.
    if (!stop)
        return std::unexpected(stop.error());
    clock.sleep_for(std::chrono::seconds(2));
    auto start = run_tool(tools, tool::net, "start");
    if (!start)
        return std::unexpected(start.error());
    if (!start->success()) {
        // The message says that the configuration is written but the service does not start, so it
        // only holds if the caller has written it before this call. Standard error is appended
        // untrimmed.
        return std::unexpected("Конфигурацията е записана, но WazuhSvc не стартира: " +
                               stderr_of(*start));
    }
    return {};
}

std::expected<void, std::string> start_wazuh_service(ProcessRunner& tools) {
    auto start = run_tool(tools, tool::net, "start");
    if (!start)
        return std::unexpected(start.error());
    // The error text can be empty when the tool wrote nothing to standard error, so test the
    // result itself and not the text.
    if (!start->success())
        return std::unexpected(stderr_of(*start));
    return {};
}

}  // namespace orvexia
