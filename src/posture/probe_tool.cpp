/*
 * Builds PowerShell argument lists and runs posture tools through a ProcessRunner, moving a
 * timed-out run to the error side. A non-zero exit code still comes back as a value, so callers
 * have to check it.
 */
#include "posture/probe_tool.h"

#include <fmt/format.h>

namespace orvexia {

std::vector<std::string> powershell_args(std::string script) {
    return {"-NoProfile", "-NonInteractive", "-Command", std::move(script)};
}

std::expected<ProcessOutput, std::string> run_posture_tool(ProcessRunner& runner,
                                                           const std::string& tool,
                                                           std::vector<std::string> args,
                                                           std::chrono::milliseconds timeout,
                                                           ProcessPriority priority) {
    ProcessRequest request;
    request.tool = tool;
    request.args = std::move(args);
    request.timeout = timeout;
    request.priority = priority;
    auto output = runner.run(request);
    // The cast drops fractions of a second: 60000 ms reads "60 s" and 1500 ms reads "1 s".
    if (output && output->timed_out) {
        return std::unexpected(
            fmt::format("timed out after {} s",
                        std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    }
    return output;
}

}  // namespace orvexia
