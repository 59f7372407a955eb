/*
 * Checks the isolation sequence against fake process runners that record each netsh call, so the
 * tests compare complete argument lists and their order as well as the resulting flags. One fake
 * can be told to refuse chosen commands, which drives the undo paths; another measures overlap
 * between concurrent calls. The last test goes through the coroutine and also uses the real runner
 * with no tool to find.
 */
#include "posture/network_isolation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "posture/testdata.h"

namespace orvexia {
namespace {

using testing::exited;
using Args = std::vector<std::string>;

// The expected commands are written out as literals instead of being built from the header's
// constants, so a changed rule name or policy string shows up as a failing test.
const Args k_delete_manager = {"advfirewall", "firewall", "delete", "rule",
                               "name=Orvexia Allow Wazuh Manager"};
const Args k_delete_https = {"advfirewall", "firewall", "delete", "rule",
                             "name=Orvexia Allow HTTPS"};
const Args k_delete_dns = {"advfirewall", "firewall", "delete", "rule", "name=Orvexia Allow DNS"};
const Args k_add_manager = {"advfirewall",
                            "firewall",
                            "add",
                            "rule",
                            "name=Orvexia Allow Wazuh Manager",
                            "dir=out",
                            "action=allow",
                            "protocol=TCP",
                            "remoteip=10.20.0.5",
                            "remoteport=1514,1515"};
const Args k_add_dns = {
    "advfirewall", "firewall",     "add",          "rule",         "name=Orvexia Allow DNS",
    "dir=out",     "action=allow", "protocol=UDP", "remoteport=53"};
const Args k_add_https = {
    "advfirewall", "firewall",     "add",          "rule",          "name=Orvexia Allow HTTPS",
    "dir=out",     "action=allow", "protocol=TCP", "remoteport=443"};
const Args k_block = {"advfirewall", "set", "allprofiles", "firewallpolicy",
                      "blockinbound,blockoutbound"};
const Args k_restore = {"advfirewall", "set", "allprofiles", "firewallpolicy",
                        "blockinbound,allowoutbound"};

// Same order as the deletion loop: manager, HTTPS, DNS. The add steps use a different order,
// manager, DNS, HTTPS, and the comparisons below are sensitive to both.
const std::vector<Args> k_deletes = {k_delete_manager, k_delete_https, k_delete_dns};

std::vector<Args> concat(std::initializer_list<std::vector<Args>> parts) {
    std::vector<Args> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// netsh that answers every change with success except the ones listed, and
// every deletion with "no rule" (as when the rules do not exist).
class Netsh final : public ProcessRunner {
  public:
    std::vector<Args> failing;
    std::string refusal =
        "\r\nThe requested operation requires elevation (Run as administrator).\r\n\r\n";

    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        // The command test reaches this runner from the runtime's blocking job while the test
        // thread reads the calls, so both sides take the lock.
        std::lock_guard lock(mutex_);
        // Recorded before the answer is chosen, so a refused command still appears in the list.
        calls_.push_back(request.args);
        EXPECT_EQ(request.tool, tool::netsh);
        EXPECT_EQ(request.timeout, k_netsh_timeout);
        // Exit code 1 for each deletion proves that the code under test ignores it; otherwise no
        // isolation here could succeed.
        if (request.args.size() > 2 && request.args[2] == "delete") {
            return exited(1, "\r\nNo rules match the specified criteria.\r\n\r\n");
        }
        // The whole argument list must match, so k_restore can fail while k_block, which differs
        // only in the policy, still succeeds.
        if (std::find(failing.begin(), failing.end(), request.args) != failing.end()) {
            // The refusal goes to standard error with line breaks around it, which lets the tests
            // see that the reported text is trimmed.
            return exited(1, "", refusal);
        }
        return exited(0, "Ok.\r\n\r\n");
    }
    std::vector<Args> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    std::mutex mutex_;
    std::vector<Args> calls_;
};

const std::optional<std::string> k_manager = "10.20.0.5";

TEST(DottedIpv4, OnlyFourPlainOctets) {
    for (const char* good : {"10.20.0.5", "0.0.0.0", "255.255.255.255", "192.168.1.10"}) {
        EXPECT_TRUE(is_dotted_ipv4(good)) << good;
    }
    // The list covers wrong part counts, 256 as the first value out of range, a leading zero,
    // surrounding blanks, and text that would add a further netsh argument or a second address.
    for (const char* bad : {"", "any", "10.20.0", "10.20.0.5.1", "10.20.0.256", "010.20.0.5",
                            "10.20.0.5 ", " 10.20.0.5", "10.20.0.5 dir=in", "10.20.0.5,0.0.0.0/0",
                            "10..0.5", "1.2.3.4444", "+1.2.3.4", "manager.example.org"}) {
        EXPECT_FALSE(is_dotted_ipv4(bad)) << bad;
    }
}

TEST(NetworkIsolation, IsolateAddsRulesBeforeBlockingThenRestore) {
    Netsh netsh;
    auto state = new_runtime_ui_state(system_clock());
    // Set beforehand so that the restore further down has something to clear.
    state->critical_threat = true;
    ASSERT_TRUE(apply_network_isolation(*state, true, k_manager, netsh));
    EXPECT_EQ(netsh.calls(), concat({k_deletes, {k_add_manager, k_add_dns, k_add_https, k_block}}));
    EXPECT_TRUE(state->network_isolated);

    // A second fake starts with an empty call list, so the comparison sees the restore's commands
    // alone.
    Netsh restore;
    // Restoring needs no manager address, hence nullopt.
    ASSERT_TRUE(apply_network_isolation(*state, false, std::nullopt, restore));
    EXPECT_EQ(restore.calls(), concat({k_deletes, {k_restore}}));
    EXPECT_FALSE(state->network_isolated);
    EXPECT_FALSE(state->critical_threat);
}

TEST(NetworkIsolation, AFailingStepIsUndoneAndRejected) {
    const std::vector<Args> steps = {k_add_manager, k_add_dns, k_add_https, k_block};
    // Fails each of the four steps in turn, once from a connected and once from an isolated start.
    for (std::size_t k = 0; k < steps.size(); ++k) {
        for (bool was_isolated : {false, true}) {
            SCOPED_TRACE("step " + std::to_string(k) + (was_isolated ? ", was isolated" : ""));
            Netsh netsh;
            netsh.failing = {steps[k]};
            auto state = new_runtime_ui_state(system_clock());
            state->network_isolated = was_isolated;
            const auto result = apply_network_isolation(*state, true, k_manager, netsh);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      "The requested operation requires elevation (Run as administrator).");
            // The steps up to and including the failing one. With k = 1 that is the manager rule
            // and the refused DNS rule; HTTPS and the blocking policy are never tried.
            const std::vector<Args> applied(steps.begin(),
                                            steps.begin() + static_cast<long>(k) + 1);
            EXPECT_EQ(netsh.calls(), concat({k_deletes, applied, k_deletes, {k_restore}}));
            // False even when it started true: the undo set the restored policy, so the computer
            // is no longer isolated.
            EXPECT_FALSE(state->network_isolated);
        }
    }
}

TEST(NetworkIsolation, FailedUndoLeavesTheFlagAsItWas) {
    for (bool was_isolated : {false, true}) {
        Netsh netsh;
        // Two refusals: the DNS rule makes the isolation fail, then the restored policy makes the
        // undo fail as well.
        netsh.failing = {k_add_dns, k_restore};
        netsh.refusal = "";
        auto state = new_runtime_ui_state(system_clock());
        state->network_isolated = was_isolated;
        const auto result = apply_network_isolation(*state, true, k_manager, netsh);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "");  // netsh's standard error may be empty
        // With the undo refused the code cannot tell that the firewall is open, so it must not
        // touch the flag in either case.
        EXPECT_EQ(state->network_isolated, was_isolated);
    }
}

TEST(NetworkIsolation, FailedRestoreKeepsBothFlags) {
    Netsh netsh;
    netsh.failing = {k_restore};
    auto state = new_runtime_ui_state(system_clock());
    state->network_isolated = true;
    state->critical_threat = true;
    const auto result = apply_network_isolation(*state, false, k_manager, netsh);
    ASSERT_FALSE(result);
    // A failed restore is not followed by an undo: three deletions, one policy attempt and nothing
    // after.
    EXPECT_EQ(netsh.calls(), concat({k_deletes, {k_restore}}));
    EXPECT_TRUE(state->network_isolated);
    EXPECT_TRUE(state->critical_threat);
}

TEST(NetworkIsolation, RefusedWithoutAValidManagerAddressBeforeAnyChange) {
    // Missing, empty, a netsh keyword, and a valid address with an extra argument behind it.
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("any"), std::optional<std::string>("10.0.0.1 dir=in")}) {
        Netsh netsh;
        auto state = new_runtime_ui_state(system_clock());
        const auto result = apply_network_isolation(*state, true, address, netsh);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), k_isolation_refused_text);
        // Not even the deletions may run, because the address is checked before the lock is taken.
        EXPECT_TRUE(netsh.calls().empty());
        EXPECT_FALSE(state->network_isolated);
    }
}

// Counts how many netsh runs overlap.
class SlowNetsh final : public ProcessRunner {
  public:
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::expected<ProcessOutput, std::string> run(const ProcessRequest&) override {
        const int now = ++running;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // this thread has stored its count or another has stored one at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps each run open long enough for a second thread to overlap it if nothing held it
        // back.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
        return exited(0, "Ok.\r\n");
    }
};

TEST(NetworkIsolation, ConcurrentCallsDoNotInterleave) {
    SlowNetsh netsh;
    auto state = new_runtime_ui_state(system_clock());
    // Either thread may win the lock, so the final flag is not checked, only that the runs never
    // overlapped.
    std::thread a([&] { (void)apply_network_isolation(*state, true, k_manager, netsh); });
    std::thread b([&] { (void)apply_network_isolation(*state, false, k_manager, netsh); });
    a.join();
    b.join();
    EXPECT_EQ(netsh.most.load(), 1);
}

TEST(IsolateNetworkCommand, AnswersOkOrTheStepTextAndCleanErrorWithToolsAbsent) {
    TaskRuntime runtime(1, 2);
    auto state = new_runtime_ui_state(system_clock());
    Netsh netsh;
    EXPECT_EQ(runtime.block_on(isolate_network(runtime, state, true, k_manager, netsh)), "ok");
    EXPECT_TRUE(state->network_isolated);
    EXPECT_EQ(runtime.block_on(isolate_network(runtime, state, false, k_manager, netsh)), "ok");
    EXPECT_FALSE(state->network_isolated);

    // The real runner over an empty stand-in folder, and over the Windows paths,
    // which do not exist here: the spawn fails and nothing changes.
    testing::TempDir empty;
    // With a value the runner looks in the empty folder; with nullopt it uses the Windows paths.
    for (const auto& standin : {std::optional<std::filesystem::path>(empty.path()),
                                std::optional<std::filesystem::path>()}) {
        SystemToolPaths paths(standin);
        std::unique_ptr<ProcessRunner> absent_owner = make_process_runner(paths);
        ProcessRunner& absent = *absent_owner;
        const auto result =
            runtime.block_on(isolate_network(runtime, state, true, k_manager, absent));
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
        if (standin) {
            EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
        }
        // The flag was already false after the restore above, so this shows that the failed
        // isolation did not raise it.
        EXPECT_FALSE(state->network_isolated);
    }
    runtime.shutdown();
}

}  // namespace
}  // namespace orvexia
