#pragma once

#include "platform/clock.h"
#include "platform/process_runner.h"
#include "wazuh/installer_verifier.h"
#include "wazuh/program_files.h"

namespace orvexia {

// The system seams the Wazuh install, boot check and watchdog use, wired once by
// the application (app/wiring.h). The workers are detached threads, so everything referred to
// here must live as long as the process.
struct WazuhSystem {
    ProcessRunner& tools;        // sc, net and msiexec, by id from the system folder
    ProcessRunner& agent_tools;  // the agent's own manage_agents.exe, by absolute path
    Clock& clock;
    const ProgramFilesFolders& program_files;
    InstallerVerifier& verifier;
};

// Runs the program whose absolute path is the request's `tool`: the agent's tools
// live in its own folder, not in the system folder that ToolPaths knows.
class AbsolutePathRunner final : public ProcessRunner {
  public:
    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        return run_executable(request.tool, request);
    }
};

}  // namespace orvexia
