#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace orvexia {

// The Windows tools the agent drives, by id. They are always started by absolute
// path, never looked up on the search path.
namespace tool {
inline constexpr const char* powershell = "powershell";
inline constexpr const char* netsh = "netsh";
inline constexpr const char* reg = "reg";
inline constexpr const char* sc = "sc";
inline constexpr const char* net = "net";
inline constexpr const char* schtasks = "schtasks";
inline constexpr const char* msiexec = "msiexec";
}  // namespace tool

// Maps a tool id to the absolute path it is started from.
class ToolPaths {
  public:
    virtual ~ToolPaths() = default;
    virtual std::expected<std::filesystem::path, std::string> resolve(
        const std::string& tool) const = 0;
};

// The system folder's tools. `system_root` is C:\Windows on Windows; the Linux
// stand-in takes a stand-in folder in which each tool is a file named like its
// Windows executable (powershell.exe, netsh.exe, ...). With no stand-in folder
// the Windows paths are used, which do not exist here, so every spawn fails
// honestly and callers take their fallbacks.
class SystemToolPaths final : public ToolPaths {
  public:
    // Stand-in folder from the setting ORVEXIA_STANDIN_TOOLS_DIR, if set.
    static SystemToolPaths from_env(const Env& env);
    explicit SystemToolPaths(std::optional<std::filesystem::path> standin_dir)
        : standin_dir_(std::move(standin_dir)) {}
    std::expected<std::filesystem::path, std::string> resolve(
        const std::string& tool) const override;
    // The file name of a tool's executable, e.g. "netsh.exe".
    static std::optional<std::string> executable_name(const std::string& tool);

  private:
    std::optional<std::filesystem::path> standin_dir_;
};

inline constexpr std::chrono::milliseconds k_default_tool_timeout = std::chrono::seconds(120);

// How much of the processor a tool may take from the user. The periodic probes
// run below normal, so a game or a call never stutters for them; what the user
// asked for keeps normal priority. (The priority class on Windows, a nice value
// here.)
enum class ProcessPriority { normal, below_normal };

struct ProcessRequest {
    std::string tool{};  // a tool id (see namespace tool)
    std::vector<std::string> args{};
    std::string stdin_data{};  // written to the child's standard input, then closed
    std::chrono::milliseconds timeout = k_default_tool_timeout;
    // Inherit the agent's standard streams instead of capturing them.
    bool inherit_streams = false;
    // Changes to the inherited environment: a value sets the variable, none removes it.
    std::map<std::string, std::optional<std::string>> env_overrides{};
    ProcessPriority priority = ProcessPriority::normal;
};

struct ProcessOutput {
    // Absent when the child was killed (by a signal, or after the time-out).
    std::optional<int> exit_code;
    std::string stdout_text;  // decoded as UTF-8, invalid sequences replaced
    std::string stderr_text;
    bool timed_out = false;

    bool success() const { return !timed_out && exit_code == 0; }
};

// Starts a tool, feeds its standard input, captures its output and waits for it,
// at most `timeout`: then the child (and its process group) is killed and the run
// reported with timed_out set. The error result means the process could not be
// started; its text is the operating system's error.
class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    virtual std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) = 0;
};

// The operating system's runner of the tools that `paths` resolves (posix_spawn
// in the Linux stand-in). `paths` must outlive it.
std::unique_ptr<ProcessRunner> make_process_runner(const ToolPaths& paths);

// Runs an executable by absolute path (the tool lookup already done), as the
// process runner does.
std::expected<ProcessOutput, std::string> run_executable(const std::filesystem::path& exe,
                                                         const ProcessRequest& request);

// "Some(N)" or "None": how failure texts write an optional exit code.
std::string describe_exit_code(const std::optional<int>& code);

}  // namespace orvexia
