/*
 * Finds the two program-files folders on Linux, each from its own setting or else from a fixed
 * place below the local application-data folder. Both public methods only pass their setting and
 * folder name to folder(), which looks everything up afresh on each call.
 */
#include "platform/program_files.h"

#include <string_view>

namespace orvexia {
namespace {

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

std::optional<std::filesystem::path> LinuxProgramFilesFolders::folder(const char* setting,
                                                                      std::string_view name) const {
    // An empty setting counts as unset and falls through to the default.
    if (auto value = env_.get(setting); value && !value->empty()) {
        return std::filesystem::path(*value);
    }
    auto base = folders_.local_app_data();
    // Without a base folder there is no answer, rather than a relative path.
    if (!base)
        return std::nullopt;
    // With the base /home/u/.local/share this gives /home/u/.local/share/orvexia-standin/Program
    // Files.
    return *base / "orvexia-standin" / name;
}

std::optional<std::filesystem::path> LinuxProgramFilesFolders::program_files_x86() const {
    return folder("ORVEXIA_PROGRAM_FILES_X86_DIR", "Program Files (x86)");
}

std::optional<std::filesystem::path> LinuxProgramFilesFolders::program_files() const {
    return folder("ORVEXIA_PROGRAM_FILES_DIR", "Program Files");
}

}  // namespace

std::unique_ptr<ProgramFilesFolders> make_program_files_folders(const Env& env,
                                                                const KnownFolders& folders) {
    return std::make_unique<LinuxProgramFilesFolders>(env, folders);
}

}  // namespace orvexia
