#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/env.h"

namespace orvexia {

// The folders the agent stores things in. On Windows these are the user's known
// folders; the Linux stand-in follows the XDG conventions so that a run can be
// isolated by setting environment variables.
class KnownFolders {
  public:
    virtual ~KnownFolders() = default;
    // The user's local application-data folder.
    virtual std::expected<std::filesystem::path, std::string> local_app_data() const = 0;
    // The user's roaming application-data folder (the Startup folder lies in it).
    virtual std::expected<std::filesystem::path, std::string> roaming_app_data() const = 0;
    // The user's temporary folder.
    virtual std::expected<std::filesystem::path, std::string> temp_dir() const = 0;
    // The full path of the running executable.
    virtual std::expected<std::filesystem::path, std::string> executable_path() const = 0;
};

// Linux stand-in: local app data is $LOCALAPPDATA, else $XDG_DATA_HOME, else
// ~/.local/share; roaming app data is $APPDATA, else $XDG_CONFIG_HOME, else
// ~/.config; the temporary folder is $TMPDIR, else /tmp; the executable is
// /proc/self/exe. Empty variables count as unset.
class LinuxKnownFolders final : public KnownFolders {
  public:
    explicit LinuxKnownFolders(const Env& env) : env_(env) {}
    std::expected<std::filesystem::path, std::string> local_app_data() const override;
    std::expected<std::filesystem::path, std::string> roaming_app_data() const override;
    std::expected<std::filesystem::path, std::string> temp_dir() const override;
    std::expected<std::filesystem::path, std::string> executable_path() const override;

  private:
    const Env& env_;
};

// Fixed folders, for tests. An empty path makes that folder unavailable.
class FixedKnownFolders final : public KnownFolders {
  public:
    FixedKnownFolders(std::filesystem::path local_app_data, std::filesystem::path temp,
                      std::filesystem::path exe = {}, std::filesystem::path roaming_app_data = {})
        : local_app_data_(std::move(local_app_data)),
          temp_(std::move(temp)),
          exe_(std::move(exe)),
          roaming_app_data_(std::move(roaming_app_data)) {}
    std::expected<std::filesystem::path, std::string> local_app_data() const override;
    std::expected<std::filesystem::path, std::string> roaming_app_data() const override;
    std::expected<std::filesystem::path, std::string> temp_dir() const override;
    std::expected<std::filesystem::path, std::string> executable_path() const override;

  private:
    std::filesystem::path local_app_data_, temp_, exe_, roaming_app_data_;
};

// The process's own folders (LinuxKnownFolders over the process environment).
const KnownFolders& process_known_folders();

// The agent's data folder: `com.velmora.agent` in the local application-data folder.
std::expected<std::filesystem::path, std::string> data_folder(const KnownFolders& folders);

}  // namespace orvexia
