/*
 * Builds test situations straight from Linux calls: child processes started, timed or killed,
 * files with unusual types or owners, and limits on what the process may use. A ChildProcess owns
 * one process id, and -1 marks that there is nothing left to signal or reap; VirtualDisplay relies
 * on it to end its server. The fork helpers report through the child's wait status, so a child
 * that ends in another way than intended counts as failure. The limit classes change settings of
 * the whole process and put the old limit back when destroyed, so they belong in a narrow scope.
 */
#include "platform/test_support.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include "platform/file_io.h"  // hold_temporary

extern char** environ;

namespace orvexia::testing {

std::expected<ChildProcess, std::string> ChildProcess::start(
    const std::vector<std::string>& argv, const std::filesystem::path& log,
    const std::map<std::string, std::optional<std::string>>& env) {
    std::vector<std::string> entries;
    // Inherited variables named in `env` are left out here, whether they are to be replaced or
    // unset; only those with a value are added back below.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!env.contains(entry.substr(0, entry.find('='))))
            entries.push_back(entry);
    }
    for (const auto& [name, value] : env) {
        if (value)
            entries.push_back(name + "=" + *value);
    }
    // The pointers are taken once `entries` is complete, since a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order added: descriptor 1 must already be the log when it is copied
    // to 2. Sharing one open file in append mode keeps output and errors from overwriting each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, which is why argv[0] has to be a full path. It returns the
    // error number itself instead of setting errno.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::unexpected("spawn " + argv[0] + " failed: " + std::to_string(rc));
    return ChildProcess(pid);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        this->~ChildProcess();
        id_ = other.id_;
        other.id_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    // The test matters beyond skipping work: kill() with -1 would signal every process this one
    // may signal.
    if (id_ > 0) {
        kill(static_cast<pid_t>(id_), SIGTERM);
        int status = 0;
        waitpid(static_cast<pid_t>(id_), &status, 0);
        id_ = -1;
    }
}

bool ChildProcess::running() {
    if (id_ <= 0)
        return false;
    int status = 0;
    // WNOHANG gives 0 while the child runs and its id once it has ended. That call also reaps it,
    // after which the number may be reused, so it is forgotten at once.
    if (waitpid(static_cast<pid_t>(id_), &status, WNOHANG) == static_cast<pid_t>(id_))
        id_ = -1;
    return id_ > 0;
}

void ChildProcess::wait() {
    if (id_ <= 0)
        return;
    int status = 0;
    waitpid(static_cast<pid_t>(id_), &status, 0);
    id_ = -1;
}

std::optional<int> ChildProcess::stop() {
    if (id_ <= 0)
        return std::nullopt;
    kill(static_cast<pid_t>(id_), SIGTERM);
    int status = 0;
    const pid_t ended = waitpid(static_cast<pid_t>(id_), &status, 0);
    id_ = -1;
    // A child that SIGTERM itself ended has no exit code; only one that handles the signal and
    // exits gives a number.
    if (ended <= 0 || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

bool leave_temporary_of_killed_writer(const std::filesystem::path& temp, std::string_view bytes) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // O_EXCL makes the child fail if `temp` already exists. Any failed step, or empty `bytes`,
        // leads to _exit(1), which the parent tells apart from the kill it expects.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 && hold_temporary(fd, temp) && ::write(fd, bytes.data(), bytes.size()) > 0)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

bool kill_while_repeating(const std::function<void()>& work, std::chrono::microseconds after) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The loop has no way out, so only a signal, or `work` ending the process itself, stops
        // the child.
        while (true)
            work();
    }
    ::usleep(static_cast<useconds_t>(after.count()));
    ::kill(child, SIGKILL);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

std::expected<VirtualDisplay, std::string> VirtualDisplay::start(const std::filesystem::path& log) {
    // The server picks a free display and writes its number to standard output,
    // which goes to the log, once it accepts connections.
    auto server = ChildProcess::start(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
        log);
    if (!server)
        return std::unexpected(server.error());
    // Up to 200 looks 50 ms apart, about ten seconds. Only the first line of the log is examined,
    // so the log has to start out empty; a first line of "99" gives the name ":99".
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(log);
        std::string number;
        if (std::getline(in, number) && !number.empty() &&
            number.find_first_not_of("0123456789") == std::string::npos) {
            // The server moves into the result. On the failing path it stays here, and its
            // destructor ends it.
            return VirtualDisplay(std::move(*server), ":" + number);
        }
        if (!server->running())
            break;
        ::usleep(50'000);
    }
    return std::unexpected("Xvfb did not start (see " + log.string() + ")");
}

bool is_executable_file(const std::filesystem::path& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

bool make_named_pipe(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool give_to_another_user(const std::filesystem::path& path) {
    constexpr uid_t k_nobody = 65534;
    // lchown changes a link itself, not its target. Giving a file away needs privilege, and a
    // process already running as that user would change nothing, so both cases give false.
    return ::geteuid() != k_nobody && ::lchown(path.c_str(), k_nobody, k_nobody) == 0;
}

std::optional<std::string> result_in_child(const std::function<std::string()>& work,
                                           std::chrono::milliseconds limit) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(ends[0]);
        const std::string text = work();
        // A pipe may accept only part of a long text, so the rest is written from where the last
        // write stopped.
        for (std::size_t done = 0; done < text.size();) {
            const auto n = ::write(ends[1], text.data() + done, text.size() - done);
            if (n <= 0)
                ::_exit(1);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    // The child's text is read as it comes, so a long one never stalls it; the
    // pipe ends when the child does.
    std::string text;
    // Set when the pipe reports its end. That can happen only because the parent closed its own
    // writing end above; otherwise the read would wait for ever.
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{ends[0], POLLIN, 0};
        // Waits in slices of at most 100 ms: a limit of 250 ms gives roughly 100, 100 and 50. A
        // timeout or an interrupted poll just goes back to the deadline check.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100))) <= 0)
            continue;
        char buffer[4096];
        const auto n = ::read(ends[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            ended = true;
    }
    ::close(ends[0]);
    // The kill must precede the waitpid below, which would otherwise block on the very child that
    // overran its limit.
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky:
    // 0100600 becomes 0600.
    return st.st_mode & 07777;
}

std::uint64_t file_identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t status_kib_field(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":"))
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
    return 0;
}

}  // namespace

bool reset_peak_resident_bytes() {
    // Writing 5 to clear_refs resets the high-water mark VmHWM (Linux 4.0 and later).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Flushed before the stream is tested, because a refused write shows only when the buffer
    // reaches the kernel.
    clear.flush();
    return static_cast<bool>(clear);
}

std::uint64_t peak_resident_bytes() {
    return status_kib_field("VmHWM");
}

std::uint64_t heap_bytes_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps separately are not part of uordblks, so hblkhd is added.
    return info.uordblks + info.hblkhd;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    previous_ = old.rlim_cur;
    // By default SIGXFSZ would end the process at the first write past the limit; ignored, it lets
    // that write fail with EFBIG.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without privilege.
    small.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (active_) {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        old.rlim_cur = previous_;
        setrlimit(RLIMIT_FSIZE, &old);
    }
    if (previous_handler_ != nullptr)
        std::signal(SIGXFSZ, previous_handler_);
}

// "5" in clear_refs sets the peak (VmHWM) back to the current resident size.
AddressSpaceLimit::AddressSpaceLimit(std::uint64_t headroom) {
#if defined(__SANITIZE_ADDRESS__)
    (void)headroom;
#else
    const std::uint64_t size = status_kib_field("VmSize");
    rlimit old{};
    // Without a known size the cap would be the headroom alone, below what is already mapped, so
    // the limit stays inactive.
    if (size == 0 || getrlimit(RLIMIT_AS, &old) != 0)
        return;
    previous_ = old.rlim_cur;
    rlimit capped = old;
    capped.rlim_cur = size + headroom;
    active_ = setrlimit(RLIMIT_AS, &capped) == 0;
#endif
}

AddressSpaceLimit::~AddressSpaceLimit() {
    // An inactive limit has no old value worth restoring: previous_ may still be 0, and setting
    // that would block further allocations.
    if (!active_)
        return;
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    old.rlim_cur = previous_;
    setrlimit(RLIMIT_AS, &old);
}

}  // namespace orvexia::testing
