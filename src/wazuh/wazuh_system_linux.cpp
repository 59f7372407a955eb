#include "platform/env.h"
#include "platform/known_folders.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

const WazuhSystem& process_wazuh_system() {
    struct Standins {
        SystemToolPaths paths = SystemToolPaths::from_env(process_env());
        PosixProcessRunner tools{paths};
        AbsolutePathRunner agent_tools;
        LinuxProgramFilesFolders program_files{process_env(), process_known_folders()};
        Sha256AllowListVerifier verifier{process_env()};
        WazuhSystem system{tools, agent_tools, system_clock(), program_files, verifier};
    };
    // Never destroyed: detached workers may still use it while the process exits.
    static Standins* standins = new Standins;
    return standins->system;
}

}  // namespace orvexia
