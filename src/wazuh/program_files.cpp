#include "wazuh/program_files.h"

#include <system_error>

namespace orvexia {

std::optional<std::filesystem::path> LinuxProgramFilesFolders::folder(const char* setting,
                                                                      std::string_view name) const {
    if (auto value = env_.get(setting); value && !value->empty()) {
        return std::filesystem::path(*value);
    }
    auto base = folders_.local_app_data();
    if (!base)
        return std::nullopt;
    return *base / "orvexia-standin" / name;
}

std::optional<std::filesystem::path> LinuxProgramFilesFolders::program_files_x86() const {
    return folder("ORVEXIA_PROGRAM_FILES_X86_DIR", "Program Files (x86)");
}

std::optional<std::filesystem::path> LinuxProgramFilesFolders::program_files() const {
    return folder("ORVEXIA_PROGRAM_FILES_DIR", "Program Files");
}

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
