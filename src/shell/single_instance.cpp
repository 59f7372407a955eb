#include "shell/single_instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/json.h"
#include "core/panic.h"
#include "platform/os_error.h"
#include "platform/owner_only_folder.h"

namespace orvexia::shell {

namespace {

constexpr std::size_t k_max_message_bytes = 1 << 20;
constexpr int k_io_timeout_ms = 3000;
// How long the running instance waits for a connection's line, and how many
// connections it reads at once.
constexpr std::chrono::milliseconds k_client_read_timeout{1000};
constexpr std::size_t k_max_pending_clients = 32;

constexpr const char* k_socket_name = "instance.sock";
constexpr const char* k_lock_name = "instance.lock";

std::string errno_text(const std::string& what) {
    return what + ": " + os_error_text(errno);
}

// While the folder was open to others (or since, if it was made private by
// hand), they may have left entries in it: a lock file they hold and a socket
// they listen on would pass for a running instance's and take every launch (its
// arguments and working folder) handed to it. Once the folder is this user's
// alone nobody else can add one, so what another user owns goes now, as any
// file of another user's is never used; one that cannot go (a folder of theirs
// that is not empty) stays only under a name the agent does not use.
std::expected<void, std::string> remove_foreign_entries(int dir_fd,
                                                        const std::filesystem::path& dir) {
    const int list_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (list == nullptr) {
        std::string error = errno_text("single instance: list " + dir.string());
        if (list_fd >= 0)
            close(list_fd);
        return std::unexpected(error);
    }
    std::expected<void, std::string> result;
    while (const dirent* entry = readdir(list)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid == geteuid()) {
            continue;
        }
        if (unlinkat(dir_fd, entry->d_name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ||
            errno == ENOENT) {
            continue;
        }
        if (name == k_lock_name || name == k_socket_name) {
            result = std::unexpected(
                errno_text("single instance: remove " + (dir / entry->d_name).string()));
            break;
        }
    }
    closedir(list);
    return result;
}

// The folder is opened once, without following a link, and checked through
// that descriptor: every later step goes through it too, so the folder checked
// is the folder used.
std::expected<int, std::string> open_private_dir(const std::filesystem::path& dir) {
    if (auto made = create_owner_only_folder(dir); !made)
        return std::unexpected("single instance: create " + dir.string() + ": " + made.error());
    const std::string not_private =
        "single instance: " + dir.string() + " is not a private folder of this user";
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return std::unexpected(not_private);
        return std::unexpected(errno_text("single instance: open " + dir.string()));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        std::string error = errno_text("single instance: stat " + dir.string());
        close(fd);
        return std::unexpected(error);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return std::unexpected(not_private);
    }
    // Something other than the agent (a profile restored from a backup, a chmod
    // over the home folder) may have left its own folder open to others: it is
    // made private again, as a new one is, rather than refused at every start.
    if ((st.st_mode & 0077) != 0) {
        if (auto made = make_folder_owner_only(fd); !made) {
            close(fd);
            return std::unexpected("single instance: make " + dir.string() +
                                   " private: " + made.error());
        }
    }
    if (auto removed = remove_foreign_entries(fd, dir); !removed) {
        close(fd);
        return std::unexpected(removed.error());
    }
    return fd;
}

// A socket's path holds at most 107 bytes and a home folder's has no bound, so
// the socket is named through the folder's descriptor: /proc/self/fd/N is
// short whatever the folder's path, and Linux resolves it to the folder itself.
sockaddr_un socket_address(int dir_fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + k_socket_name;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

bool wait_fd(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, k_io_timeout_ms) == 1 && (p.revents & events) != 0;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        if (!wait_fd(fd, POLLOUT))
            return false;
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads up to a line feed (not kept); false on time-out, close or overflow.
bool read_line(int fd, std::string& line) {
    char buf[4096];
    while (true) {
        if (!wait_fd(fd, POLLIN))
            return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        line.append(buf, static_cast<std::size_t>(n));
        if (auto nl = line.find('\n'); nl != std::string::npos) {
            line.resize(nl);
            return true;
        }
        if (line.size() > k_max_message_bytes)
            return false;
    }
}

// The folder is private already; the peer check keeps another user's process
// out even if it was handed a descriptor.
bool same_user(int client) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == geteuid();
}

enum class ReadState { waiting, line, failed };

// Reads what a non-blocking socket holds, up to a line feed (not kept).
ReadState read_available(int fd, std::string& line) {
    char buf[4096];
    while (true) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadState::waiting;
        if (n <= 0)
            return ReadState::failed;
        line.append(buf, static_cast<std::size_t>(n));
        if (auto nl = line.find('\n'); nl != std::string::npos) {
            line.resize(nl);
            return ReadState::line;
        }
        if (line.size() > k_max_message_bytes)
            return ReadState::failed;
    }
}

// Connects and hands the launch over; false when nobody answers.
bool hand_over(const sockaddr_un& addr, const SecondLaunch& self) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (ok) {
        Json message = {{"args", self.args}, {"cwd", self.cwd.string()}};
        std::string reply;
        ok = write_all(fd, to_json_text(message) + "\n") && read_line(fd, reply) && reply == "ok";
    }
    close(fd);
    return ok;
}

}  // namespace

std::filesystem::path default_single_instance_dir(
    const Env& env, const std::optional<std::filesystem::path>& data_folder) {
    if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        return std::filesystem::path(*runtime) / "com.velmora.agent";
    }
    if (data_folder)
        return *data_folder / "instance";
    return std::filesystem::path("/tmp") / ("com.velmora.agent-" + std::to_string(geteuid()));
}

std::expected<SingleInstanceClaim, std::string> claim_single_instance(
    const std::filesystem::path& dir, const SecondLaunch& self, OnSecondLaunch on_second,
    std::chrono::milliseconds release_wait) {
    auto opened = open_private_dir(dir);
    if (!opened)
        return std::unexpected(opened.error());
    const int dir_fd = *opened;
    const auto socket_path = dir / k_socket_name;
    const sockaddr_un addr = socket_address(dir_fd);

    const auto lock_path = dir / k_lock_name;
    int lock_fd = openat(dir_fd, k_lock_name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        std::string error = errno_text("single instance: open " + lock_path.string());
        close(dir_fd);
        return std::unexpected(error);
    }
    const auto fail = [&](std::string error) {
        close(lock_fd);
        close(dir_fd);
        return std::unexpected(std::move(error));
    };

    // The running instance may be between taking the lock and listening, or
    // just ending: keep trying both ways for a while.
    const auto wait_until = std::chrono::steady_clock::now() + release_wait;
    const auto deadline = wait_until + std::chrono::seconds(5);
    while (true) {
        if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(dir_fd, k_socket_name, 0);  // left by an instance that died
            int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (listen_fd < 0 ||
                bind(listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
                listen(listen_fd, SOMAXCONN) != 0) {
                std::string error =
                    errno_text("single instance: listen on " + socket_path.string());
                if (listen_fd >= 0)
                    close(listen_fd);
                return fail(std::move(error));
            }
            return SingleInstanceClaim{std::make_unique<SingleInstanceServer>(
                dir_fd, lock_fd, listen_fd, std::move(on_second))};
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return fail(errno_text("single instance: lock " + lock_path.string()));
        if (std::chrono::steady_clock::now() < wait_until) {
            usleep(50'000);
            continue;
        }
        if (hand_over(addr, self)) {
            close(lock_fd);
            close(dir_fd);
            return SingleInstanceClaim{};
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return fail("single instance: the running instance does not answer on " +
                        socket_path.string());
        }
        usleep(50'000);
    }
}

SingleInstanceServer::SingleInstanceServer(int dir_fd, int lock_fd, int listen_fd,
                                           OnSecondLaunch on_second)
    : dir_fd_(dir_fd), lock_fd_(lock_fd), listen_fd_(listen_fd), on_second_(std::move(on_second)) {
    expect(pipe2(stop_pipe_, O_CLOEXEC) == 0, "single instance: cannot create the stop pipe");
    listener_ = std::thread([this] { run_guarded([this] { serve(); }); });
}

SingleInstanceServer::~SingleInstanceServer() {
    (void)!write(stop_pipe_[1], "x", 1);
    listener_.join();
    unlinkat(dir_fd_, k_socket_name, 0);
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
    close(dir_fd_);
    close(lock_fd_);  // releases the lock last, after the socket is gone
}

void SingleInstanceServer::serve() {
    pthread_setname_np(pthread_self(), "single-instance");
    // Every connection is read side by side: one that sends nothing holds no
    // other back, and is dropped after its short time.
    struct Client {
        int fd;
        std::string line;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Client> clients;
    const auto drop = [&clients](std::size_t i) {
        close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        int wait_ms = -1;
        for (std::size_t i = clients.size(); i-- > 0;) {
            if (clients[i].deadline <= now) {
                drop(i);
                continue;
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(clients[i].deadline - now);
            wait_ms = wait_ms < 0 ? static_cast<int>(left.count())
                                  : std::min(wait_ms, static_cast<int>(left.count()));
        }
        std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        for (std::size_t i = clients.size(); i-- > 0;) {
            if (fds[i + 2].revents == 0)
                continue;
            switch (read_available(clients[i].fd, clients[i].line)) {
                case ReadState::waiting:
                    break;
                case ReadState::line:
                    handle(clients[i].fd, clients[i].line);
                    drop(i);
                    break;
                case ReadState::failed:
                    drop(i);
                    break;
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                continue;
            if (!same_user(client)) {
                close(client);
                continue;
            }
            // Past the cap the oldest goes: a launch writes its line at once, so
            // the oldest is the one least likely to be one.
            if (clients.size() >= k_max_pending_clients)
                drop(0);
            clients.push_back(
                {client, {}, std::chrono::steady_clock::now() + k_client_read_timeout});
        }
    }
    for (const Client& c : clients)
        close(c.fd);
}

void SingleInstanceServer::handle(int client, const std::string& line) {
    // Any process of the user may write here: its line is outside JSON.
    auto parsed = parse_outside_json(line);
    if (!parsed)
        return;
    Json message = std::move(*parsed);
    if (!message.is_object() || !message.contains("args") || !message["args"].is_array() ||
        !message.contains("cwd") || !message["cwd"].is_string()) {
        return;
    }
    SecondLaunch launch;
    for (const Json& arg : message["args"]) {
        if (!arg.is_string())
            return;
        launch.args.push_back(arg.get<std::string>());
    }
    launch.cwd = message["cwd"].get<std::string>();
    // Three bytes always fit an empty socket buffer.
    (void)!send(client, "ok\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (on_second_)
        on_second_(std::move(launch));
}

}  // namespace orvexia::shell
