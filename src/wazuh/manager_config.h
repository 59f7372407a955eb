#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/clock.h"
#include "platform/process_runner.h"
#include "wazuh/program_files.h"

namespace orvexia {

inline constexpr std::uint16_t k_default_enrollment_port = 1515;
// The longest agent name: what the Wazuh manager accepts for one.
inline constexpr std::size_t k_agent_name_max_chars = 128;
// The longest enrolment password written to authd.pass; real ones are far shorter.
inline constexpr std::size_t k_enrollment_password_max_bytes = 4096;
// The most read of authd.pass: the password and any white space around it.
inline constexpr std::size_t k_authd_pass_max_bytes = 2 * k_enrollment_password_max_bytes;

// How often a configuration waiting for the Wazuh operation lock looks whether
// an installation holds it.
inline constexpr std::chrono::milliseconds k_installation_check_interval{100};

// The answer while an installation holds the Wazuh operation lock.
inline constexpr const char* k_wazuh_operation_busy_text =
    "В момента се инсталира Wazuh агентът. Изчакайте инсталацията да завърши и опитайте отново.";

struct ManagerConfig {
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t enrollment_port = k_default_enrollment_port;
    std::optional<std::string> agent_name;           // trimmed; empty counts as absent
    std::optional<std::string> enrollment_password;  // trimmed; empty counts as absent
};

// Points the installed agent at a manager: the server address and port in
// ossec.conf, the enrolment password in authd.pass (owner/administrators only),
// the enrolment section naming the agent, the password file and the enrolment
// port. All edits are made in memory first; then authd.pass and ossec.conf are
// each replaced atomically and the service is restarted. Nothing is written and
// nothing restarted when nothing changes. A password holding a control character
// (a line break or NUL would cut the line the agent reads) or longer than
// k_enrollment_password_max_bytes is refused before anything is touched. Holds the Wazuh operation
// lock: waits for another Wazuh operation to end, but answers k_wazuh_operation_busy_text as soon
// as it sees an installation holding the lock (for minutes, across msiexec). It blocks its caller
// for the wait and the restart: the page command runs it off the window's thread.
std::expected<void, std::string> apply_manager_config(const ProgramFilesFolders& folders,
                                                      ProcessRunner& tools, Clock& clock,
                                                      const ManagerConfig& config);

// The edits of apply_manager_config in memory: the first server section's address
// and port, the enrolment section (name, password file, port, manager address), all
// by text so that nothing else of `text` changes. `config` holds the host, name and
// password already trimmed and checked.
std::expected<std::string, std::string> edit_ossec_conf(std::string_view text,
                                                        const ManagerConfig& config);

// Body of the page command `apply_wazuh_manager_config`: trims the name and the
// password (empty counts as absent), takes 1515 for an absent enrolment port, and
// answers "ok" or the error text.
std::expected<std::string, std::string> apply_wazuh_manager_config(
    const ProgramFilesFolders& folders, ProcessRunner& tools, Clock& clock, const std::string& host,
    std::uint16_t port, std::optional<std::uint16_t> authd_port,
    const std::optional<std::string>& wazuh_agent_name,
    const std::optional<std::string>& enrollment_password);

// The enrolment password the agent reads: authd.pass beside the ossec.conf in
// use, trimmed; none when there is none or it cannot be read.
std::optional<std::string> read_stored_enrollment_password(const ProgramFilesFolders& folders);

// The texts for a failed write of ossec.conf and of authd.pass at `path`.
std::string describe_conf_write_error(const std::filesystem::path& path, const std::error_code& ec);
std::string describe_pass_write_error(const std::filesystem::path& path, const std::error_code& ec);

}  // namespace orvexia
