/*
 * Drives the Windows firewall through netsh to cut the computer off or reconnect it, and mirrors
 * the outcome in the shared UI state. The coroutine hands the blocking work to the runtime, and
 * one lock spans the whole netsh sequence together with the flag update. Both directions start by
 * deleting the named allow rules, so isolating twice does not pile up duplicates.
 */
#include "posture/network_isolation.h"

#include <mutex>

#include "posture/probe_tool.h"
#include "text/trim.h"

namespace orvexia {
namespace {

// A function-local static is built on first use, and the language makes that step thread-safe, so
// the first callers may arrive together.
std::mutex& isolation_mutex() {
    static std::mutex mutex;
    return mutex;
}

void delete_allow_rules(ProcessRunner& runner) {
    // A rule that does not exist is no failure.
    for (const char* name : {k_rule_wazuh_manager, k_rule_https, k_rule_dns}) {
        (void)run_netsh(runner,
                        {"advfirewall", "firewall", "delete", "rule", std::string("name=") + name});
    }
}

std::expected<void, std::string> set_policy(ProcessRunner& runner, const char* policy) {
    return run_netsh(runner, {"advfirewall", "set", "allprofiles", "firewallpolicy", policy});
}

std::expected<void, std::string> isolate(ProcessRunner& runner, const std::string& manager) {
    // Allow rules first: if a later step fails, the computer was never cut off
    // from its manager.
    std::vector<std::vector<std::string>> steps = {
        {"advfirewall", "firewall", "add", "rule", std::string("name=") + k_rule_wazuh_manager,
         "dir=out", "action=allow", "protocol=TCP", "remoteip=" + manager, "remoteport=1514,1515"},
        {"advfirewall", "firewall", "add", "rule", std::string("name=") + k_rule_dns, "dir=out",
         "action=allow", "protocol=UDP", "remoteport=53"},
        {"advfirewall", "firewall", "add", "rule", std::string("name=") + k_rule_https, "dir=out",
         "action=allow", "protocol=TCP", "remoteport=443"},
        {"advfirewall", "set", "allprofiles", "firewallpolicy", k_isolated_policy},
    };
    for (auto& step : steps) {
        // The argument list is moved out, so a step runs once. Returning at the first failure
        // leaves the earlier steps in place; the caller undoes them.
        if (auto done = run_netsh(runner, std::move(step)); !done)
            return done;
    }
    return {};
}

}  // namespace

bool is_dotted_ipv4(std::string_view text) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            // Stopping at the fourth digit bounds value at 9999, so a long run of digits cannot
            // overflow it.
            if (++digits > 3)
                return false;
        }
        // No digits covers empty input and "10..0.5". A lone "0" passes, while "010" is refused.
        if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0'))
            return false;
        text.remove_prefix(digits);
        // After the fourth number nothing may remain, so "10.20.0.5.1" and a trailing blank fail
        // here.
        if (++parts == 4)
            return text.empty();
        if (text.empty() || text.front() != '.')
            return false;
        text.remove_prefix(1);
    }
}

std::expected<void, std::string> run_netsh(ProcessRunner& runner, std::vector<std::string> args) {
    auto output = run_posture_tool(runner, tool::netsh, std::move(args), k_netsh_timeout);
    if (!output)
        return std::unexpected(output.error());
    if (output->exit_code != 0)
        return std::unexpected(trim_unicode(output->stderr_text));
    return {};
}

std::expected<void, std::string> apply_network_isolation(
    RuntimeUiState& state, bool isolate_now, const std::optional<std::string>& manager_address,
    ProcessRunner& runner) {
    if (isolate_now && !(manager_address && is_dotted_ipv4(*manager_address))) {
        return std::unexpected(std::string(k_isolation_refused_text));
    }
    // Held until return, so the undo and the flag update also finish before another call issues
    // its first netsh command.
    std::lock_guard serialised(isolation_mutex());
    delete_allow_rules(runner);
    if (!isolate_now) {
        if (auto restored = set_policy(runner, k_restored_policy); !restored)
            return restored;
        // Reached only once netsh has accepted the policy; a failed restore leaves both flags as
        // they were.
        state.network_isolated.store(false);
        state.critical_threat.store(false);
        return {};
    }
    if (auto isolated = isolate(runner, *manager_address); !isolated) {
        // Undo: the flag must never claim an isolation the firewall does not hold.
        delete_allow_rules(runner);
        // If this fails too, the flag keeps its earlier value, since the policy from before the
        // call may still be in force.
        if (set_policy(runner, k_restored_policy))
            state.network_isolated.store(false);
        return isolated;
    }
    state.network_isolated.store(true);
    return {};
}

Task<std::expected<std::string, std::string>> isolate_network(
    TaskRuntime& runtime, RuntimeUiStateHandle state, bool isolate_now,
    std::optional<std::string> manager_address, ProcessRunner& runner) {
    // The job borrows the coroutine's parameters, which live in its frame until the await below is
    // over.
    auto job = [&] {
        return apply_network_isolation(*state, isolate_now, manager_address, runner);
    };
    auto applied = co_await runtime.blocking(job);
    // Two layers of result: the outer one says whether the job ran to its end, the inner one what
    // the isolation returned.
    if (!applied)
        co_return std::unexpected("join: " + applied.error());
    if (!*applied)
        co_return std::unexpected(applied->error());
    co_return std::string("ok");
}

}  // namespace orvexia
