#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"

namespace orvexia::shell {

// What a second launch hands to the running instance.
struct SecondLaunch {
    std::vector<std::string> args;
    std::filesystem::path cwd;
};

// Called on the listener thread for each hand-over; the host marshals it to its
// event loop.
using OnSecondLaunch = std::function<void(SecondLaunch)>;

// The running instance's end: a Unix socket in a private folder (held open as
// `dir_fd`), served by one listener thread until destroyed, which reads its
// connections side by side and drops one that has not sent its launch within a
// second. Needs no session bus, so it works the same with and without one.
class SingleInstanceServer {
  public:
    SingleInstanceServer(int dir_fd, int lock_fd, int listen_fd, OnSecondLaunch on_second);
    ~SingleInstanceServer();
    SingleInstanceServer(const SingleInstanceServer&) = delete;
    SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

  private:
    void serve();
    void handle(int client, const std::string& line);

    int dir_fd_, lock_fd_, listen_fd_;
    int stop_pipe_[2] = {-1, -1};
    OnSecondLaunch on_second_;
    std::thread listener_;
};

struct SingleInstanceClaim {
    // Set when this process is the running instance; empty when it handed its
    // launch over to the running one (and should end).
    std::unique_ptr<SingleInstanceServer> server;
};

// Becomes the running instance, or hands `self` to the one already running.
// Only the same user's processes can reach the socket; the folder must be a
// folder of this user's own (not a link, which is replaced as
// create_owner_only_folder replaces one): one left open to others is made
// owner-only again, and anything another user owns in it removed, never used.
// Its path may be of any length: the socket is reached through the folder's
// descriptor, not its path. The lock (flock on a file beside the
// socket) dies with its process, so a crashed instance leaves nothing stale.
// For up to `release_wait` a held lock is only waited for, never handed over
// to: an instance that is ending would accept the launch and end with it.
std::expected<SingleInstanceClaim, std::string> claim_single_instance(
    const std::filesystem::path& dir, const SecondLaunch& self, OnSecondLaunch on_second,
    std::chrono::milliseconds release_wait = std::chrono::milliseconds(0));

// $XDG_RUNTIME_DIR/com.velmora.agent, else the folder `instance` in the agent's
// data folder: both are the user's own, so no other user can make the folder
// first and keep the agent from starting. Only without a data folder (no home
// folder known) /tmp/com.velmora.agent-<uid>.
std::filesystem::path default_single_instance_dir(
    const Env& env, const std::optional<std::filesystem::path>& data_folder);

}  // namespace orvexia::shell
