/*
 * Builds the support snapshot from four tool queries and several local checks, run one after
 * another, and turns the record into JSON. export_system_diagnostic wraps the caller's runner in
 * TimeCappedRunner and hands that wrapper to each tool probe. tool_output reduces every kind of
 * tool failure to nullopt, which the probes then map to false, null or an empty list. Tool
 * listings and the panic log both go through split_lines before lines are picked.
 */
#include "desktop/diagnostic_export.h"

#include "core/panic_log.h"
#include "desktop/anticheat_detection.h"
#include "desktop/autostart.h"
#include "platform/file_io.h"
#include "text/lower.h"
#include "text/trim.h"
#include "text/utf8.h"
#include "wazuh/service_control.h"

namespace orvexia {
namespace {

// Every probe of the snapshot waits at most the snapshot's time-out; a tool that
// is killed then counts as failed.
class TimeCappedRunner final : public ProcessRunner {
  public:
    TimeCappedRunner(ProcessRunner& inner, std::chrono::milliseconds cap)
        : inner_(inner), cap_(cap) {}
    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        ProcessRequest capped = request;
        // The cap only ever shortens: with a cap of 10 s a request for 30 s gets 10 s, and one for
        // 5 s keeps its 5 s.
        capped.timeout = std::min(request.timeout, cap_);
        return inner_.run(capped);
    }

  private:
    ProcessRunner& inner_;
    std::chrono::milliseconds cap_;
};

// The standard output of a tool that ran to completion with exit code 0.
std::optional<std::string> tool_output(ProcessRunner& tools, const char* tool,
                                       std::vector<std::string> args) {
    ProcessRequest request;
    request.tool = tool;
    request.args = std::move(args);
    auto out = tools.run(request);
    // An empty result means the tool gave no outcome at all; success() also rejects a run that
    // ended with a failing exit code, so whatever such a run printed is dropped.
    if (!out || !out->success())
        return std::nullopt;
    return decode_utf8_lossy(out->stdout_text);
}

std::optional<std::string> wazuh_service_state(ProcessRunner& tools) {
    auto out = tool_output(tools, tool::sc, {"query", k_wazuh_service});
    if (!out)
        return std::nullopt;
    for (const std::string& line : split_lines(*out)) {
        // The match is case-sensitive and the first hit wins; a listing without such a line ends
        // as null in the JSON.
        if (line.find("STATE") != std::string::npos)
            return trim_unicode(line);
    }
    return std::nullopt;
}

std::vector<std::string> product_task_lines(ProcessRunner& tools) {
    constexpr std::size_t k_max_lines = 40;
    std::vector<std::string> kept;
    auto out = tool_output(tools, tool::schtasks, {"/Query", "/FO", "LIST", "/V"});
    if (!out)
        return kept;
    for (const std::string& line : split_lines(*out)) {
        // Each line is tested by itself, whatever field it belongs to. The limit therefore counts
        // lines and not tasks: a task that mentions the product in three fields uses up three of
        // the forty.
        if (!is_product_task_name(line))
            continue;
        kept.push_back(trim_unicode(line));
        if (kept.size() == k_max_lines)
            break;
    }
    return kept;
}

}  // namespace

OrderedJson to_ordered_json(const RuntimeDiagnostics& d) {
    OrderedJson j = OrderedJson::object();
    j["appVersion"] = d.app_version;
    j["bootSafeMode"] = d.boot_safe_mode;
    j["autostartEnabled"] = d.autostart_enabled;
    j["autostartDelayedTask"] = d.autostart_delayed_task;
    j["kernelAnticheat"] = d.kernel_anticheat;
    j["wazuhServiceRunning"] = d.wazuh_service_running;
    j["wazuhServiceState"] =
        d.wazuh_service_state ? OrderedJson(*d.wazuh_service_state) : OrderedJson(nullptr);
    j["scheduledTasks"] = d.scheduled_tasks;
    j["panicLogTail"] = d.panic_log_tail;
    return j;
}

bool is_product_task_name(std::string_view line) {
    return to_lower_unicode(line).find("orvexia") != std::string::npos;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // Without a line feed lf is npos and substr takes the whole rest. For "a\n\nb\n" the
        // rounds give "a", "" and "b", after which text is empty and the loop ends without adding
        // a fourth, empty line.
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string> read_log_tail(const std::filesystem::path& path, std::size_t lines,
                                       std::size_t max_bytes) {
    // One byte before the window tells whether the window starts a line.
    const auto bytes = read_file_tail(path, max_bytes + 1);
    if (!bytes)
        return {};
    // One byte more than the window was asked for, so getting max_bytes or fewer means the whole
    // file was read. Otherwise at least one byte is present and tail.front() is valid. For
    // "0123456789\nlast\n" and a window of 8, nine bytes arrive, "789\nlast\n"; the 7 is no line
    // feed, so everything up to the next one goes and "last\n" remains.
    const bool from_start = bytes->size() <= max_bytes;
    std::string_view tail = *bytes;
    if (!from_start) {
        const bool at_line_start = tail.front() == '\n';
        tail.remove_prefix(1);
        if (!at_line_start) {
            const std::size_t lf = tail.find('\n');
            tail = lf == std::string_view::npos ? std::string_view() : tail.substr(lf + 1);
        }
    }
    // Checked only after the partial first line is gone, since a window may begin in the middle of
    // a multi-byte character and would otherwise fail for that alone.
    if (!is_valid_utf8(tail))
        return {};
    std::vector<std::string> all = split_lines(tail);
    if (all.size() > lines)
        all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(lines));
    return all;
}

RuntimeDiagnostics export_system_diagnostic(const DiagnosticSeams& seams) {
    TimeCappedRunner tools(seams.tools, seams.tool_timeout);
    RuntimeDiagnostics d;
    d.app_version = "1.0.0";
    d.boot_safe_mode = boot_safe_mode();
    // When the program's own path is unknown there is nothing to compare with, and the flag keeps
    // its default of false.
    if (auto exe = seams.autostart.current_exe_path())
        d.autostart_enabled = seams.autostart.autostart_registered(*exe);
    d.autostart_delayed_task =
        tool_output(tools, tool::schtasks, {"/Query", "/TN", k_delayed_logon_task}).has_value();
    d.kernel_anticheat = detect_kernel_anticheat_products(seams.drive);
    d.wazuh_service_running = get_wazuh_service_running_cmd(tools);
    d.wazuh_service_state = wazuh_service_state(tools);
    d.scheduled_tasks = product_task_lines(tools);
    if (auto temp = seams.folders.temp_dir())
        d.panic_log_tail = read_log_tail(*temp / k_panic_log_name);
    return d;
}

}  // namespace orvexia
