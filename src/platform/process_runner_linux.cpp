/*
 * Runs named tools as child processes on Linux and collects their output, exit code and time-out
 * state. A request enters through PosixProcessRunner::run, which has its ToolPaths turn the tool
 * name into a full path. run_executable then wires up the pipes, spawns the child and moves input
 * and output in one poll loop, after which wait_child fetches the exit status. One deadline, set
 * just after the spawn, covers both the loop and the wait, and a child that outlives it is killed
 * with its process group. Descriptors are held in Fd objects, so an early return closes them.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

#include "platform/os_error.h"
#include "platform/process_runner.h"
#include "text/utf8.h"

// The agent's own environment, which run_executable copies for the child before it applies
// env_overrides.
extern char** environ;

namespace orvexia {
namespace {

// Doubles as the list of known tools: a name without an entry here is refused by resolve.
const std::map<std::string, std::string>& executable_names() {
    static const std::map<std::string, std::string> names = {
        {tool::powershell, "powershell.exe"},
        {tool::netsh, "netsh.exe"},
        {tool::reg, "reg.exe"},
        {tool::sc, "sc.exe"},
        {tool::net, "net.exe"},
        {tool::schtasks, "schtasks.exe"},
        {tool::msiexec, "msiexec.exe"},
    };
    return names;
}

// Owns a file descriptor.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // The source is left at -1, so exactly one Fd closes the descriptor. Declaring the moves also
    // rules out copies.
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd_ = std::exchange(o.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // Closing also marks the Fd empty. The poll loop relies on that: a negative get() means the
    // stream is finished.
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    // Close-on-exec keeps both ends out of the tool. Only the copies made by the dup2 spawn
    // actions, which lack the flag, survive the exec as descriptors 0, 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(os_error_text(errno));
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

void ignore_sigpipe_once() {
    // A child that exits before reading all of its input must not kill the agent.
    static const bool done = [] {
        // With the signal ignored, a write to a closed pipe fails with EPIPE instead, and
        // run_executable answers that by closing its write end. The static initializer runs this
        // once per process, even with several threads calling.
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// Ties init and destroy of the spawn actions to a scope, as run_executable has several early
// returns. SpawnAttr does the same for the attributes.
class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
  public:
    SpawnAttr() { posix_spawnattr_init(&attr_); }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

  private:
    posix_spawnattr_t attr_;
};

// Milliseconds left until `deadline` as poll() takes them, never negative.
int poll_millis(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Capped at one second, so a long wait is cut into slices and the callers check the clock
    // between them: 5400 ms left gives 1000. Less than a millisecond left rounds down to 0, which
    // callers raise to 1 so that they don't spin.
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

// Waits for the child until the deadline; its wait status, or none at the
// deadline. The process descriptor becomes readable when the child ends, so the
// wait costs no fixed polling step; kernels without one fall back to polling.
std::optional<int> wait_child(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    // (glibc 2.36's <sys/pidfd.h> lacks C linkage for pidfd_open; the system call
    // is the same.)
    const Fd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        int status = 0;
        // Asked before the clock is checked, so a child that ended right at the deadline still
        // yields its status.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return status;
        if (w < 0 && errno != EINTR)
            return 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // A failed pidfd_open returned -1, which leaves the Fd empty and selects the 2 ms sleep.
        if (process.get() >= 0) {
            pollfd fd{process.get(), POLLIN, 0};
            (void)::poll(&fd, 1, std::max(1, poll_millis(deadline)));
        } else {
            ::usleep(2'000);
        }
    }
}

// The nice value of a below-normal tool (Windows' below-normal class lies about
// halfway between normal and idle).
constexpr int k_below_normal_nice = 10;

// posix_spawn at the priority asked for. The nice value is per thread on Linux
// and a child inherits its parent thread's, so a lowered tool is spawned from a
// short-lived thread of its own: the tool runs lowered from its first
// instruction, and the caller's thread keeps its priority (raising it back
// would need a privilege).
int spawn_with_priority(ProcessPriority priority, pid_t* pid, const char* path,
                        const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
                        char* const argv[], char* const envp[]) {
    if (priority == ProcessPriority::normal)
        return ::posix_spawn(pid, path, actions, attr, argv, envp);
    int rc = 0;
    try {
        std::thread spawner([&] {
            // getpriority may return -1 as a genuine nice value, so only errno, cleared
            // beforehand, tells failure from success.
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, 0);
            // Only ever lowers the priority: from 0 the thread goes to 10, while one already at 12
            // stays there.
            if (errno == 0 && current < k_below_normal_nice)
                (void)::setpriority(PRIO_PROCESS, 0, k_below_normal_nice);
            rc = ::posix_spawn(pid, path, actions, attr, argv, envp);
        });
        // The lambda writes rc and *pid through references to the caller's data, so the thread
        // must have finished before this function returns.
        spawner.join();
    } catch (const std::system_error&) {
        // No thread to spare: the tool still runs, at the caller's priority.
        rc = ::posix_spawn(pid, path, actions, attr, argv, envp);
    }
    return rc;
}

}  // namespace

SystemToolPaths SystemToolPaths::from_env(const Env& env) {
    auto dir = env.get("ORVEXIA_STANDIN_TOOLS_DIR");
    // An empty setting counts as unset.
    if (dir && !dir->empty())
        return SystemToolPaths(std::filesystem::path(*dir));
    return SystemToolPaths(std::nullopt);
}

std::optional<std::string> SystemToolPaths::executable_name(const std::string& tool) {
    const auto& names = executable_names();
    const auto it = names.find(tool);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

std::expected<std::filesystem::path, std::string> SystemToolPaths::resolve(
    const std::string& tool) const {
    const auto name = executable_name(tool);
    if (!name)
        return std::unexpected(fmt::format("unknown tool: {}", tool));
    if (standin_dir_)
        return *standin_dir_ / *name;
    // The Windows system folder does not exist here.
    const std::string sub = tool == tool::powershell ? "WindowsPowerShell\\v1.0\\" : "";
    return std::unexpected(
        fmt::format("C:\\Windows\\System32\\{}{} not found (os error 2)", sub, *name));
}

namespace {

class PosixProcessRunner final : public ProcessRunner {
  public:
    // Only a reference is kept, so `paths` must outlive the runner.
    explicit PosixProcessRunner(const ToolPaths& paths) : paths_(paths) {}

    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        auto exe = paths_.resolve(request.tool);
        if (!exe)
            return std::unexpected(exe.error());
        return run_executable(*exe, request);
    }

  private:
    const ToolPaths& paths_;
};

}  // namespace

std::unique_ptr<ProcessRunner> make_process_runner(const ToolPaths& paths) {
    return std::make_unique<PosixProcessRunner>(paths);
}

std::expected<ProcessOutput, std::string> run_executable(const std::filesystem::path& exe,
                                                         const ProcessRequest& request) {
    ignore_sigpipe_once();
    // posix_spawn would take a relative path from the current directory, so the file run would
    // depend on where the agent was started.
    if (!exe.is_absolute())
        return std::unexpected(std::string("tool path is not absolute"));

    SpawnActions actions;
    SpawnAttr attr;
    Pipe in, out, err;
    // Without input the child gets /dev/null and reads end of file at once, rather than sharing
    // the agent's own standard input.
    const bool feed_stdin = !request.stdin_data.empty();
    if (feed_stdin) {
        auto p = make_pipe();
        if (!p)
            return std::unexpected(p.error());
        in = std::move(*p);
        posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), 0);
    } else {
        posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    }
    if (!request.inherit_streams) {
        auto po = make_pipe();
        auto pe = make_pipe();
        if (!po)
            return std::unexpected(po.error());
        if (!pe)
            return std::unexpected(pe.error());
        out = std::move(*po);
        err = std::move(*pe);
        posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1);
        posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), 2);
    }
    // Own process group, so a time-out kills everything the tool started.
    posix_spawnattr_setpgroup(attr.get(), 0);
    // Group 0 means a new group whose number is the child's pid, which is why the time-out can
    // signal -pid.
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_store;
    argv_store.push_back(exe.string());
    argv_store.insert(argv_store.end(), request.args.begin(), request.args.end());
    // Pointers are taken only once argv_store is complete, because a growing vector may move its
    // strings. The same holds for env_store and envp below.
    std::vector<char*> argv;
    for (auto& a : argv_store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // An entry without '=' counts as all name, since substr then runs to the end.
        const auto name = entry.substr(0, entry.find('='));
        if (!request.env_overrides.contains(name))
            env_store.push_back(entry);
    }
    // An override without a value removes the variable: the loop above skipped the inherited entry
    // and none is added here.
    for (const auto& [name, value] : request.env_overrides) {
        if (value)
            env_store.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (auto& e : env_store)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = spawn_with_priority(request.priority, &pid, exe.c_str(), actions.get(),
                                       attr.get(), argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0)
        return std::unexpected(os_error_text(rc));

    // The parent must drop its copies of the child's ends. While it held a write end, its own
    // reads would never see end of file and the loop would last until the deadline.
    in.read.reset();
    out.write.reset();
    err.write.reset();

    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    std::string out_bytes, err_bytes;
    std::size_t written = 0;
    bool timed_out = false;
    if (!feed_stdin)
        in.write.reset();
    // A blocking write of input larger than the pipe's buffer could hang here while the child is
    // itself stuck writing output nobody reads.
    if (feed_stdin)
        ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);

    for (;;) {
        // Rebuilt every round, so streams closed in the last one drop out. The loop ends when none
        // remain, which for the output pipes means that every process holding a write end has
        // closed it.
        std::array<pollfd, 3> fds{};
        nfds_t n = 0;
        if (out.read.get() >= 0)
            fds[n++] = {out.read.get(), POLLIN, 0};
        if (err.read.get() >= 0)
            fds[n++] = {err.read.get(), POLLIN, 0};
        if (in.write.get() >= 0)
            fds[n++] = {in.write.get(), POLLOUT, 0};
        if (n == 0)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        // Waits at least 1 ms and at most a second, then the deadline is checked again.
        const int ready = ::poll(fds.data(), n, std::max(1, poll_millis(deadline)));
        if (ready < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            // Reached on POLLERR too, as when the child has closed its input. The write then fails
            // and the stream is given up, without failing the run.
            if (fds[i].fd == in.write.get()) {
                const auto w = ::write(in.write.get(), request.stdin_data.data() + written,
                                       request.stdin_data.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    in.write.reset();
                // Closing after the last byte is what gives the child its end of file.
                if (written == request.stdin_data.size())
                    in.write.reset();
                continue;
            }
            std::array<char, 8192> buf;
            // One read per round is enough: whatever is left makes the next poll return at once.
            const auto r = ::read(fds[i].fd, buf.data(), buf.size());
            if (r > 0) {
                (fds[i].fd == out.read.get() ? out_bytes : err_bytes).append(buf.data(), r);
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                (fds[i].fd == out.read.get() ? out.read : err.read).reset();
            }
        }
    }

    // Stays empty if the loop hit the deadline or wait_child did. Both cases lead to the kill
    // below.
    std::optional<int> status;
    if (!timed_out)
        status = wait_child(pid, deadline);
    if (!status) {
        timed_out = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // Collects the killed child so that no zombie stays behind; a signal may interrupt the
        // wait, hence the retry.
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    ProcessOutput result;
    result.timed_out = timed_out;
    // A child ended by a signal gets no exit code, even when it was not timed out.
    if (status && WIFEXITED(*status))
        result.exit_code = WEXITSTATUS(*status);
    // Decoded only once complete, so a character split across two 8192-byte reads is not mistaken
    // for invalid UTF-8.
    result.stdout_text = decode_utf8_lossy(out_bytes);
    result.stderr_text = decode_utf8_lossy(err_bytes);
    return result;
}

std::string describe_exit_code(const std::optional<int>& code) {
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace orvexia
