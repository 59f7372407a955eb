#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/env.h"

namespace orvexia {

// Files at fixed places on the Windows system drive ("C:\Windows\System32\...").
// On Windows the paths are used as written.
class SystemDrive {
  public:
    virtual ~SystemDrive() = default;
    // True when the file's metadata can be read (symbolic links followed);
    // a missing file, a refused look-up or a path off drive C: count as absent.
    virtual bool file_present(std::string_view windows_path) const = 0;
};

// Linux stand-in: "C:\" is the folder named by the setting
// ORVEXIA_STANDIN_SYSTEM_DRIVE, the rest of the path below it with the names as
// written (letter case counts here). With no such folder no file is present.
class StandinSystemDrive final : public SystemDrive {
  public:
    static StandinSystemDrive from_env(const Env& env);
    explicit StandinSystemDrive(std::optional<std::filesystem::path> root)
        : root_(std::move(root)) {}
    bool file_present(std::string_view windows_path) const override;
    // Where a path on drive C: lies here; none off drive C: or without a root.
    std::optional<std::filesystem::path> map(std::string_view windows_path) const;

  private:
    std::optional<std::filesystem::path> root_;
};

const SystemDrive& process_system_drive();

}  // namespace orvexia
