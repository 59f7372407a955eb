#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime_state.h"
#include "core/task_runtime.h"
#include "platform/process_runner.h"

namespace orvexia {

inline constexpr const char* k_rule_wazuh_manager = "Orvexia Allow Wazuh Manager";
inline constexpr const char* k_rule_dns = "Orvexia Allow DNS";
inline constexpr const char* k_rule_https = "Orvexia Allow HTTPS";

// Policies of all profiles: isolated, and restored to the Windows default (block
// unsolicited inbound, allow outbound) rather than opening every inbound port.
inline constexpr const char* k_isolated_policy = "blockinbound,blockoutbound";
inline constexpr const char* k_restored_policy = "blockinbound,allowoutbound";

inline constexpr std::chrono::milliseconds k_netsh_timeout = std::chrono::seconds(30);

inline constexpr const char* k_isolation_refused_text =
    "isolation refused: no valid Wazuh manager IPv4 address is configured";

// Four decimal numbers 0-255 joined by dots, without leading zeros or anything
// around them: the only form that may go into the manager rule's remoteip=.
bool is_dotted_ipv4(std::string_view text);

// Runs netsh's advfirewall with `args`, each one argument. Error: the OS error
// when it cannot start, "timed out after N s", or netsh's standard error,
// trimmed (possibly empty), when it exits non-zero.
std::expected<void, std::string> run_netsh(ProcessRunner& runner, std::vector<std::string> args);

// Isolates (true) or restores (false) the network through the firewall, and keeps
// `network_isolated` equal to what the firewall holds. Isolating adds the three
// allow rules before the blocking policy; when any step fails, the rules are
// deleted, the restored policy is set and the call fails with that step's text.
// Isolating needs a valid `manager_address` and is refused before any change
// without one. Calls are serialised process-wide. Restoring also clears
// `critical_threat`.
std::expected<void, std::string> apply_network_isolation(
    RuntimeUiState& state, bool isolate, const std::optional<std::string>& manager_address,
    ProcessRunner& runner);

// Page command `isolate_network`: runs the above on the blocking pool. Result
// "ok"; errors are its text unchanged, or "join: " + the join error.
Task<std::expected<std::string, std::string>> isolate_network(
    TaskRuntime& runtime, RuntimeUiStateHandle state, bool isolate,
    std::optional<std::string> manager_address, ProcessRunner& runner);

}  // namespace orvexia
