#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/env.h"
#include "platform/known_folders.h"

namespace orvexia {

// Where the Wazuh agent is installed: its folder `ossec-agent` lies in the 32-bit
// program-files folder or, failing that, in the program-files folder. On Windows
// these are the known folders FOLDERID_ProgramFilesX86 and FOLDERID_ProgramFiles,
// never the per-user environment variables: an elevated agent runs what it finds
// there (manage_agents.exe), so the location must not be the user's to choose.
class ProgramFilesFolders {
  public:
    virtual ~ProgramFilesFolders() = default;
    virtual std::optional<std::filesystem::path> program_files_x86() const = 0;
    virtual std::optional<std::filesystem::path> program_files() const = 0;
};

// Linux stand-in: the settings ORVEXIA_PROGRAM_FILES_X86_DIR and
// ORVEXIA_PROGRAM_FILES_DIR, else "Program Files (x86)" and "Program Files" in the
// folder `orvexia-standin` of the local application-data folder.
class LinuxProgramFilesFolders final : public ProgramFilesFolders {
  public:
    LinuxProgramFilesFolders(const Env& env, const KnownFolders& folders)
        : env_(env), folders_(folders) {}
    std::optional<std::filesystem::path> program_files_x86() const override;
    std::optional<std::filesystem::path> program_files() const override;

  private:
    std::optional<std::filesystem::path> folder(const char* setting, std::string_view name) const;
    const Env& env_;
    const KnownFolders& folders_;
};

inline constexpr std::string_view k_agent_folder_name = "ossec-agent";

// `name` in the agent's folder: under the 32-bit program-files folder when the
// file exists there (a folder of that name does not count), else under the
// program-files folder, else none. Looked up anew on every call.
std::optional<std::filesystem::path> find_agent_file(const ProgramFilesFolders& folders,
                                                     std::string_view name);

std::optional<std::filesystem::path> find_ossec_conf(const ProgramFilesFolders& folders);
std::optional<std::filesystem::path> find_manage_agents(const ProgramFilesFolders& folders);

}  // namespace orvexia
