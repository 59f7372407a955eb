/*
 * Answers whether a Windows path on drive C: exists by rewriting it to a path below a Linux
 * folder, one component at a time, and asking the file system about the result.
 */
#include <system_error>

#include "platform/system_drive.h"

namespace orvexia {

StandinSystemDrive StandinSystemDrive::from_env(const Env& env) {
    auto dir = env.get("ORVEXIA_STANDIN_SYSTEM_DRIVE");
    // An empty setting counts as unset; as a root it would make the results relative to the
    // working directory.
    if (dir && !dir->empty())
        return StandinSystemDrive(std::filesystem::path(*dir));
    return StandinSystemDrive(std::nullopt);
}

std::optional<std::filesystem::path> StandinSystemDrive::map(std::string_view windows_path) const {
    constexpr std::string_view drive = "C:\\";
    if (!root_ || !windows_path.starts_with(drive))
        return std::nullopt;
    std::filesystem::path out = *root_;
    std::string_view rest = windows_path.substr(drive.size());
    while (!rest.empty()) {
        const auto sep = rest.find('\\');
        const std::string_view part = rest.substr(0, sep);
        // Nothing may climb out of the stand-in drive.
        if (part.empty() || part == "." || part == ".." ||
            part.find('/') != std::string_view::npos) {
            return std::nullopt;
        }
        out /= std::string(part);
        if (sep == std::string_view::npos)
            break;
        // A trailing backslash leaves `rest` empty and ends the loop, so "C:\a\" maps like "C:\a".
        rest.remove_prefix(sep + 1);
    }
    return out;
}

bool StandinSystemDrive::file_present(std::string_view windows_path) const {
    const auto path = map(windows_path);
    if (!path)
        return false;
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    return !ec && std::filesystem::exists(status);
}

const SystemDrive& process_system_drive() {
    // The environment is read once, at the first call; later changes to it have no effect.
    static const StandinSystemDrive drive = StandinSystemDrive::from_env(process_env());
    return drive;
}

}  // namespace orvexia
