#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/env.h"
#include "platform/known_folders.h"

namespace orvexia {

// The program-files folders (the Wazuh agent is installed in one of them). On Windows
// these are the known folders FOLDERID_ProgramFilesX86 and FOLDERID_ProgramFiles,
// never the per-user environment variables: an elevated agent runs what it finds
// there (manage_agents.exe), so the location must not be the user's to choose.
class ProgramFilesFolders {
  public:
    virtual ~ProgramFilesFolders() = default;
    virtual std::optional<std::filesystem::path> program_files_x86() const = 0;
    virtual std::optional<std::filesystem::path> program_files() const = 0;
};

// The operating system's program-files folders. The Linux stand-in takes the
// settings ORVEXIA_PROGRAM_FILES_X86_DIR and ORVEXIA_PROGRAM_FILES_DIR, else
// "Program Files (x86)" and "Program Files" in the folder `orvexia-standin` of the
// local application-data folder. `env` and `folders` must outlive it.
std::unique_ptr<ProgramFilesFolders> make_program_files_folders(const Env& env,
                                                                const KnownFolders& folders);

}  // namespace orvexia
