/*
 * Finds the folders the agent uses, either from environment variables or from fixed paths. The
 * Linux lookups try their variables in order and take the first that is set and not empty; nothing
 * is cached, so each call asks the environment again. No folder is created or checked for
 * existence here. Both kinds report a missing application-data folder with the same text, so
 * callers see no difference between them.
 */
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/known_folders.h"
#include "platform/os_error.h"

namespace orvexia {
namespace {

// Merges empty with unset, so that a lookup falls through to its next variable: LOCALAPPDATA=""
// with XDG_DATA_HOME=/x gives /x.
std::optional<std::string> non_empty(const Env& env, const char* name) {
    auto value = env.get(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

}  // namespace

std::expected<std::filesystem::path, std::string> LinuxKnownFolders::local_app_data() const {
    if (auto v = non_empty(env_, "LOCALAPPDATA"))
        return std::filesystem::path(*v);
    if (auto v = non_empty(env_, "XDG_DATA_HOME"))
        return std::filesystem::path(*v);
    // HOME is a base and not the folder itself, so the conventional subfolders are appended: /h
    // becomes /h/.local/share.
    if (auto home = non_empty(env_, "HOME")) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::unexpected(std::string("local application-data folder unavailable"));
}

std::expected<std::filesystem::path, std::string> LinuxKnownFolders::roaming_app_data() const {
    if (auto v = non_empty(env_, "APPDATA"))
        return std::filesystem::path(*v);
    if (auto v = non_empty(env_, "XDG_CONFIG_HOME"))
        return std::filesystem::path(*v);
    if (auto home = non_empty(env_, "HOME"))
        return std::filesystem::path(*home) / ".config";
    return std::unexpected(std::string("roaming application-data folder unavailable"));
}

std::expected<std::filesystem::path, std::string> LinuxKnownFolders::temp_dir() const {
    if (auto v = non_empty(env_, "TMPDIR"))
        return std::filesystem::path(*v);
    // The fixed fallback means this lookup has no error result, unlike the application-data ones.
    return std::filesystem::path("/tmp");
}

std::expected<std::filesystem::path, std::string> LinuxKnownFolders::executable_path() const {
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing, so it can be
    // returned as text.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::unexpected(os_error_text(ec));
    return path;
}

std::expected<std::filesystem::path, std::string> FixedKnownFolders::local_app_data() const {
    if (local_app_data_.empty()) {
        return std::unexpected(std::string("local application-data folder unavailable"));
    }
    return local_app_data_;
}

std::expected<std::filesystem::path, std::string> FixedKnownFolders::roaming_app_data() const {
    if (roaming_app_data_.empty()) {
        return std::unexpected(std::string("roaming application-data folder unavailable"));
    }
    return roaming_app_data_;
}

std::expected<std::filesystem::path, std::string> FixedKnownFolders::temp_dir() const {
    if (temp_.empty())
        return std::unexpected(std::string("temporary folder unavailable"));
    return temp_;
}

std::expected<std::filesystem::path, std::string> FixedKnownFolders::executable_path() const {
    // Mimics a failed link read: ENOENT gives the system's "No such file" message with its error
    // number.
    if (exe_.empty())
        return std::unexpected(os_error_text(std::error_code(ENOENT, std::system_category())));
    return exe_;
}

const KnownFolders& process_known_folders() {
    // Built on the first call and shared from then on. It holds a reference to the environment,
    // which must therefore live as long.
    static const LinuxKnownFolders folders(process_env());
    return folders;
}

std::expected<std::filesystem::path, std::string> data_folder(const KnownFolders& folders) {
    auto base = folders.local_app_data();
    // The folder lookup's own error is passed on unchanged.
    if (!base)
        return std::unexpected(base.error());
    return *base / "com.velmora.agent";
}

}  // namespace orvexia
