#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace orvexia {

// How long a posture tool may run before it is killed and its answer dropped. A
// hung Windows query must not hold the caller (the window's thread, the USB
// monitor, a blocking-pool thread) for good.
inline constexpr std::chrono::milliseconds k_posture_tool_timeout = std::chrono::seconds(60);

// PowerShell's arguments for one script: no profile, no prompts, the script as
// one argument.
std::vector<std::string> powershell_args(std::string script);

// The priority of the periodic probes' tools (posture, USB inventory): they run
// whether or not anyone looks, so they yield to whatever the user is doing.
inline constexpr ProcessPriority k_probe_priority = ProcessPriority::below_normal;

// Runs a tool and hands back what it printed. A run that was killed at the
// time-out is treated like one that could not start: its partial output means
// nothing. The error text is the operating system's, or "timed out after N s".
std::expected<ProcessOutput, std::string> run_posture_tool(
    ProcessRunner& runner, const std::string& tool, std::vector<std::string> args,
    std::chrono::milliseconds timeout = k_posture_tool_timeout,
    ProcessPriority priority = ProcessPriority::normal);

}  // namespace orvexia
