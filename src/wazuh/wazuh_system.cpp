/*
 * Wires process runners, folder lookup and installer verifier into one WazuhSystem on the first
 * call and returns that same object to every caller.
 */
#include "wazuh/wazuh_system.h"
#include "platform/env.h"
#include "platform/known_folders.h"

namespace orvexia {

const WazuhSystem& process_wazuh_system() {
    // Members initialise in declaration order, so system stays last: it binds references to those
    // above.
    struct Standins {
        SystemToolPaths paths = SystemToolPaths::from_env(process_env());
        std::unique_ptr<ProcessRunner> tools_owner = make_process_runner(paths);
        // Resetting tools_owner would leave this reference, and system.tools, dangling.
        ProcessRunner& tools = *tools_owner;
        AbsolutePathRunner agent_tools;
        std::unique_ptr<ProgramFilesFolders> program_files_owner =
            make_program_files_folders(process_env(), process_known_folders());
        const ProgramFilesFolders& program_files = *program_files_owner;
        Sha256AllowListVerifier verifier{process_env()};
        WazuhSystem system{tools, agent_tools, system_clock(), program_files, verifier};
    };
    // Never destroyed: detached workers may still use it while the process exits.
    static Standins* standins = new Standins;
    return standins->system;
}

}  // namespace orvexia
