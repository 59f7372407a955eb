#pragma once
// Operating-system fixtures for the tests of the portable libraries: the few
// situations a test sets up that only the operating system's own calls make.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia::testing {

// Creates a named pipe (FIFO) at `path`: something that is neither a file nor a
// folder. False when it could not be made.
bool make_named_pipe(const std::filesystem::path& path);

// Gives the file at `path` to another user (nobody), as a file another account
// planted in a shared folder would be. False when this process may not.
bool give_to_another_user(const std::filesystem::path& path);

// Runs `work` in a child process (a fork of this one) and waits at most `limit`
// for it: the text `work` returned, or none when the child had not ended by then
// (it is killed). For calls that must never block: a regression then fails its
// test instead of hanging the suite, so keep `limit` generous.
std::optional<std::string> result_in_child(const std::function<std::string()>& work,
                                           std::chrono::milliseconds limit);

// The permission bits of `path` itself (a link is not followed); 0 when it
// cannot be read.
unsigned mode_of(const std::filesystem::path& path);

// An id of the file at `path` itself (its inode), so a test tells a file
// replaced by a rename from one edited in place; 0 when it cannot be read.
std::uint64_t file_identity(const std::filesystem::path& path);

// A helper program the tests run beside them (the loopback test portal, the
// agent itself): started with its standard input empty and its output and
// errors appended to `log`, ended (terminated, then waited for) by the destructor.
class ChildProcess {
  public:
    // `argv[0]` is the program's absolute path. The environment is this
    // process's, with `env` set over it (a value of none unsets the variable).
    static std::expected<ChildProcess, std::string> start(
        const std::vector<std::string>& argv, const std::filesystem::path& log,
        const std::map<std::string, std::optional<std::string>>& env = {});
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept : id_(other.id_) { other.id_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    // Whether it still runs (reaps it once it has ended).
    bool running();
    // Waits for it to end by itself.
    void wait();
    // Asks it to end (SIGTERM) and waits: its exit code, or none when a signal
    // ended it.
    std::optional<int> stop();

  private:
    explicit ChildProcess(long id) : id_(id) {}
    long id_ = -1;
};

// What a writer killed by SIGKILL while it writes leaves behind: a child process
// creates `temp`, takes hold of it as the agent's writers do, writes `bytes` and
// is killed before it renames it. False when the child did not end that way.
bool leave_temporary_of_killed_writer(const std::filesystem::path& temp, std::string_view bytes);

// What a process killed by SIGKILL at any moment of its work leaves behind: a
// child process (a fork of this one) runs `work` over and over and is killed
// after `after`. False when the child could not start or did not end that way.
bool kill_while_repeating(const std::function<void()>& work, std::chrono::microseconds after);

// A virtual X display (Xvfb) for a test that shows the real window, ended by
// the destructor.
class VirtualDisplay {
  public:
    // The display's name (":N"), or why it did not start.
    static std::expected<VirtualDisplay, std::string> start(const std::filesystem::path& log);
    const std::string& name() const { return name_; }

  private:
    VirtualDisplay(ChildProcess server, std::string name)
        : server_(std::move(server)), name_(std::move(name)) {}
    ChildProcess server_;
    std::string name_;
};

// Whether `path` is a file this process may run.
bool is_executable_file(const std::filesystem::path& path);

// Peak resident memory of this process, for tests that bound what an input may
// cost: reset_peak_resident_bytes() starts a new measurement (the peak falls back
// to what is resident now; false when the system cannot), peak_resident_bytes()
// is the most held resident since then (0 when unknown).
bool reset_peak_resident_bytes();
std::uint64_t peak_resident_bytes();

// The bytes the heap holds for the program's allocations now, however much of it
// is resident: for tests that bound what a call keeps after it returns.
std::uint64_t heap_bytes_in_use();

// Caps the size of the files this process writes at `bytes` while it lives: a
// write past it fails as "File too large" (the signal it would raise ignored).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

  private:
    bool active_ = false;
    std::uint64_t previous_ = 0;
    void (*previous_handler_)(int) = nullptr;
};

// Caps this process's address space at its present size plus `headroom` bytes
// while it lives, so that an allocation past it fails (as std::bad_alloc) the way
// it does on a machine out of memory. Inactive under AddressSanitizer, whose
// shadow memory needs more address space than a cap leaves.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(std::uint64_t headroom);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool active() const { return active_; }

  private:
    bool active_ = false;
    std::uint64_t previous_ = 0;
};

}  // namespace orvexia::testing
