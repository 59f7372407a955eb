#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "desktop/boot_safe.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "platform/system_drive.h"

namespace orvexia {

// A snapshot of how the agent runs on this computer, for support. Taken afresh
// at every call; nothing is stored or sent.
struct RuntimeDiagnostics {
    std::string app_version;
    bool boot_safe_mode = false;
    bool autostart_enabled = false;
    bool autostart_delayed_task = false;
    std::vector<std::string> kernel_anticheat;
    bool wazuh_service_running = false;
    std::optional<std::string> wazuh_service_state;
    std::vector<std::string> scheduled_tasks;
    std::vector<std::string> panic_log_tail;
};

// The record's JSON, with the page's camelCase keys in declared order.
OrderedJson to_ordered_json(const RuntimeDiagnostics& d);

// The line mentions the product (full Unicode lower-casing, then "orvexia").
bool is_product_task_name(std::string_view line);

// Lines end at a line feed, which takes one carriage return before it along; a
// last line without a line feed counts, the empty text after a final one does not.
std::vector<std::string> split_lines(std::string_view text);

inline constexpr std::size_t k_panic_log_tail_lines = 20;
// How much of the end of the panic log is read at most.
inline constexpr std::size_t k_panic_log_tail_bytes = 256 * 1024;

// The last `lines` lines of the file, read from its end only (at most
// `max_bytes`, beginning at a line boundary); empty when the file cannot be read,
// is not this user's own regular file (it lies in a folder other users share),
// or that tail is not UTF-8.
std::vector<std::string> read_log_tail(const std::filesystem::path& path,
                                       std::size_t lines = k_panic_log_tail_lines,
                                       std::size_t max_bytes = k_panic_log_tail_bytes);

// The window's thread waits for the probes, so none may hang it for long.
inline constexpr std::chrono::milliseconds k_diagnostic_tool_timeout{10'000};

struct DiagnosticSeams {
    const KnownFolders& folders;  // the temporary folder holds the panic log
    const AutostartRegistration& autostart;
    ProcessRunner& tools;  // schtasks and sc
    const SystemDrive& drive;
    std::chrono::milliseconds tool_timeout = k_diagnostic_tool_timeout;
};

// The nine probes in order, each falling back to false, null or an empty list
// (a tool that does not finish within the time-out included). Never fails.
RuntimeDiagnostics export_system_diagnostic(const DiagnosticSeams& seams);

}  // namespace orvexia
