#include "wazuh/program_files.h"

#include <system_error>

namespace orvexia {

std::optional<std::filesystem::path> find_agent_file(const ProgramFilesFolders& folders,
                                                     std::string_view name) {
    for (const auto& base : {folders.program_files_x86(), folders.program_files()}) {
        if (!base)
            continue;
        auto candidate = *base / k_agent_folder_name / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_ossec_conf(const ProgramFilesFolders& folders) {
    return find_agent_file(folders, "ossec.conf");
}

std::optional<std::filesystem::path> find_manage_agents(const ProgramFilesFolders& folders) {
    return find_agent_file(folders, "manage_agents.exe");
}

}  // namespace orvexia
