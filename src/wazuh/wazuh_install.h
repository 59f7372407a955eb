#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/task_runtime.h"
#include "platform/env.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "wazuh/installer_download.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

// The agent version the program installs, as embedded (with its line end).
inline constexpr std::string_view k_wazuh_agent_version_text = "4.14.4\r\n";
inline constexpr std::string_view k_wazuh_package_revision = "1";
inline constexpr std::string_view k_default_wazuh_package_host = "packages.wazuh.com";
inline constexpr std::string_view k_installer_resource_name = "wazuh-agent.msi";
inline constexpr std::string_view k_download_target_name = "orvexia-wazuh-agent-install.msi";
// The download lands in this owner-only folder of the data folder.
inline constexpr std::string_view k_installer_folder_name = "installer";
// The bundled installer is used only when larger than this.
inline constexpr std::uintmax_t k_resource_min_exclusive_bytes = 100'000;
// manage_agents imports one Base64 line of an agent's id, name, address and
// 64-digit key, a few hundred characters at most; this leaves ample room.
inline constexpr std::size_t k_agent_key_max_chars = 4096;

// "4.14.4".
std::string wazuh_agent_version();

// https://<host>/4.x/windows/wazuh-agent-<version>-<revision>.msi, the host from
// the setting ORVEXIA_WAZUH_PACKAGE_HOST (host or host:port), else the Wazuh
// package repository.
std::string default_installer_url(const Env& env);

// "exit=N stderr=... stdout=..." with both streams trimmed; a run killed at its
// time-out shows "exit=-1 (timed out)".
std::string describe_process_output(const ProcessOutput& output);

// The agent key (trimmed) must be standard padded Base64 of at most 4 KiB. The
// error never quotes the key.
std::expected<void, std::string> validate_agent_key(std::string_view key);

// The blocking half: the installer (when `install` is set, after it passed the
// verifier), the manager address in ossec.conf, service stop, key import with
// manage_agents.exe, service start. "ok" or a text with an upper-case step code.
// Takes the Wazuh operation lock.
std::expected<std::string, std::string> install_and_register_wazuh_agent(
    const WazuhSystem& system, bool install, const std::filesystem::path& installer,
    const std::string& manager, const std::string& agent_key);

// Where an installer can come from when the agent is missing.
struct InstallerSources {
    // `wazuh-agent.msi` in the application's resource folder, or why it could not be resolved.
    std::expected<std::filesystem::path, std::string> bundled;
    const KnownFolders& folders;  // the data folder's installer folder takes the download
    InstallerDownloader& downloader;
    const Env& env;  // the package host and installer size settings
};

// Body of the page command `install_wazuh_agent`, run as a task: the arguments
// are checked on the task; the installed test, the download and the blocking half
// run on the runtime's blocking pool, under the Wazuh operation lock, so no runtime
// worker is held while the tools run. A panic of the download or of the blocking
// half gives "BLOCKING_JOIN_FAILED: " and the join error text.
Task<std::expected<std::string, std::string>> install_wazuh_agent(
    const WazuhSystem& system, InstallerSources sources, TaskRuntime& runtime,
    std::string manager_ip, std::string agent_key, std::optional<std::string> msi_download_url);

}  // namespace orvexia
