/*
 * Finds the agent's files by trying the 32-bit program-files folder first and the other one
 * second. The two named lookups are the general one with a fixed file name. The sweep for
 * temporaries visits the same two folders, but does not stop at the first that exists.
 */
#include "wazuh/program_files.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/agent_files.h"
#include "platform/file_io.h"
#include "wazuh/enrollment_block.h"

namespace orvexia {

std::optional<std::filesystem::path> find_agent_file(const ProgramFilesFolders& folders,
                                                     std::string_view name) {
    for (const auto& base : {folders.program_files_x86(), folders.program_files()}) {
        if (!base)
            continue;
        auto candidate = *base / k_agent_folder_name / name;
        // With an error code is_regular_file does not throw: a path that is missing or cannot be
        // examined reads as false, and the search goes on to the next folder.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_ossec_conf(const ProgramFilesFolders& folders) {
    return find_agent_file(folders, "ossec.conf");
}

std::expected<void, std::string> check_ossec_conf_fits(std::string_view text) {
    // A text of exactly 4194304 bytes still passes; one byte more is refused.
    if (text.size() > k_ossec_conf_max_bytes) {
        return std::unexpected(
            fmt::format("ossec.conf would be larger than {} bytes", k_ossec_conf_max_bytes));
    }
    return {};
}

void remove_abandoned_agent_file_temporaries(const ProgramFilesFolders& folders) {
    for (const auto& base : {folders.program_files_x86(), folders.program_files()}) {
        if (!base)
            continue;
        remove_abandoned_temporaries(*base / k_agent_folder_name, [](std::string_view file) {
            return is_agent_temporary_name("ossec.conf", file) ||
                   is_agent_temporary_name(k_authd_pass_file, file);
        });
    }
}

std::optional<std::filesystem::path> find_manage_agents(const ProgramFilesFolders& folders) {
    return find_agent_file(folders, "manage_agents.exe");
}

}  // namespace orvexia
