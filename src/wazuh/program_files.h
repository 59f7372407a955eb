#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/program_files.h"

namespace orvexia {

inline constexpr std::string_view k_agent_folder_name = "ossec-agent";

// `name` in the agent's folder: under the 32-bit program-files folder when the
// file exists there (a folder of that name does not count), else under the
// program-files folder, else none. Looked up anew on every call.
std::optional<std::filesystem::path> find_agent_file(const ProgramFilesFolders& folders,
                                                     std::string_view name);

std::optional<std::filesystem::path> find_ossec_conf(const ProgramFilesFolders& folders);
// The most read of ossec.conf: the agent's own is some tens of kilobytes.
inline constexpr std::size_t k_ossec_conf_max_bytes = 4 * 1024 * 1024;
// Whatever writes ossec.conf writes no more than the next read takes in, so that
// no edit leaves a file that every later one refuses: "ossec.conf would be larger
// than N bytes" for a text that would not fit.
std::expected<void, std::string> check_ossec_conf_fits(std::string_view text);
std::optional<std::filesystem::path> find_manage_agents(const ProgramFilesFolders& folders);

// Removes, from the agent's folder under either program-files folder, the
// temporaries of ossec.conf and authd.pass that a write killed before its rename
// left behind and nobody holds; one of authd.pass holds the enrolment password
// in the clear, and otherwise only the next write of the same file removes it.
void remove_abandoned_agent_file_temporaries(const ProgramFilesFolders& folders);

}  // namespace orvexia
