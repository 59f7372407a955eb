/*
 * Polls PowerShell for USB storage, compares each good listing with the previous one and publishes
 * the differences as INSERT and REMOVE events. A cycle reads the monitoring switch first: off
 * clears the shared status, baseline and queue, on scans and updates them. The scan itself runs
 * with no lock held; results are then stored under the baseline lock and later under the status
 * lock, with the switch read again under each. The loop repeats this with a sleep after each
 * cycle, on a thread started directly or after a delay.
 */
#include "posture/usb_monitor.h"

#include <utility>

#include "core/time_format.h"
#include "posture/probe_tool.h"
#include "posture/usb_listing.h"

namespace orvexia {
namespace {

constexpr std::string_view k_tag = "[orvexia][usb] ";

void log_line(std::ostream& err, std::string_view text) {
    // The line is assembled first so that tag, text and newline go to the stream in one write.
    std::string line(k_tag);
    line += text;
    line += '\n';
    err << line << std::flush;
}

// Joins the lines with a bare newline and none at the end. The indents are part of the text, whose
// length and layout the tests check.
std::string build_inventory_script() {
    struct Line {
        int indent;
        const char* text;
    };
    static constexpr Line lines[] = {
        {0, "$items = @()"},
        {15, "Get-PnpDevice -Class DiskDrive -Status OK -ErrorAction SilentlyContinue |"},
        {17, "Where-Object { $_.InstanceId -like 'USBSTOR*' } |"},
        {17, "ForEach-Object {"},
        {19, "$items += [PSCustomObject]@{"},
        {21, "FriendlyName = $(if ($_.FriendlyName) { $_.FriendlyName } else { 'USB disk' })"},
        {21, "InstanceId = $_.InstanceId"},
        {21, "Status = $_.Status"},
        {19, "}"},
        {17, "}"},
        {15, "Get-Volume -ErrorAction SilentlyContinue |"},
        {17, "Where-Object { $_.DriveType -eq 'Removable' -and $_.DriveLetter } |"},
        {17, "ForEach-Object {"},
        {19, "$letter = $_.DriveLetter"},
        {19, "$label = $_.FileSystemLabel"},
        {19, "$name = if ($label) { \"$label ($letter)\" } else { \"Removable ($letter)\" }"},
        {19, "$items += [PSCustomObject]@{"},
        {21, "FriendlyName = $name"},
        {21, "InstanceId = \"VOL:$letter\""},
        {21, "Status = 'OK'"},
        {19, "}"},
        {17, "}"},
        {15, "if ($items.Count -eq 0) { '[]' } else { $items | ConvertTo-Json -Compress }"},
    };
    std::string script;
    for (const Line& line : lines) {
        if (!script.empty())
            script += '\n';
        script.append(static_cast<std::size_t>(line.indent), ' ');
        script += line.text;
    }
    return script;
}

// Keys the listing by device id for comparing scans. Entries without an id are left out, since
// nothing could match them later, and a repeated id keeps its last entry: "First name" then "Later
// name" under D leaves "Later name".
UsbInventory current_map(const std::vector<UsbStorageDevice>& devices) {
    UsbInventory map;
    for (const auto& device : devices) {
        if (!device.device_id.empty())
            map.insert_or_assign(device.device_id, device);
    }
    return map;
}

// Relaxed order is enough: the reads that guard shared data are repeated under a lock that the
// switch-off takes after storing the switch.
bool monitoring_on(const UsbMonitorHandles& usb) {
    return usb.monitor_enabled->load(std::memory_order_relaxed);
}

// Takes the three locks one after another, never together, and skips a part whose lock cannot be
// had. last_check still moves on, so it shows the latest cycle even while monitoring is off.
void reset_while_off(const UsbMonitorHandles& usb, const Clock& clock) {
    if (auto status = usb.status->lock()) {
        UsbStatus& s = **status;
        s.policy_active = false;
        s.connected_storage_devices.clear();
        s.blocked_count = 0;
        s.allowed_count = 0;
        s.last_check = std::to_string(unix_seconds(clock.now()));
        s.last_scan = k_usb_scan_none;
    }
    // An absent baseline, unlike an empty one, makes the next scan after switching on a silent
    // first scan.
    if (auto baseline = usb.baseline->lock())
        (*baseline)->reset();
    if (auto events = usb.events->lock())
        (*events)->clear();
}

void scan_while_on(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams) {
    auto scan = enumerate_usb_storage(seams.runner, seams.err);
    // A failed scan says nothing about the devices: keep the baseline (so no
    // false REMOVE now and no false INSERT later) and the last device list, but
    // say that this scan failed, so the page does not read the list as current.
    if (!scan) {
        // The switch is read again so that a scan failing after the switch-off does not mark the
        // reset status as failed.
        if (auto status = usb.status->lock()) {
            if (monitoring_on(usb))
                (*status)->last_scan = k_usb_scan_failed;
        }
        return;
    }
    const std::vector<UsbStorageDevice>& devices = *scan;
    // Read once after the scan, so all events of one cycle carry the same time.
    const std::string occurred_at = now_rfc3339(seams.clock);
    UsbInventory current = current_map(devices);
    {
        // Without the baseline the cycle stops here, leaving the status as it was too.
        auto baseline = usb.baseline->lock();
        if (!baseline)
            return;
        // Switching off stores the switch before it clears the baseline and the
        // queue, so reading it again under this lock keeps a cycle that began
        // while monitoring was on from queueing events after the switch-off.
        if (!monitoring_on(usb))
            return;
        std::optional<UsbInventory>& previous = **baseline;
        // With no baseline yet, devices already plugged in are recorded without events. Otherwise
        // ids only in the new map are INSERTs and ids only in the old one are REMOVEs: {A} then
        // {A, B} queues INSERT B, and {B} after that queues REMOVE A with the details from the old
        // map.
        if (previous) {
            for (const auto& [id, device] : current) {
                if (!previous->contains(id)) {
                    push_usb_event(*usb.events, "INSERT", device, occurred_at, seams.clock);
                }
            }
            for (const auto& [id, device] : *previous) {
                if (!current.contains(id)) {
                    push_usb_event(*usb.events, "REMOVE", device, occurred_at, seams.clock);
                }
            }
        }
        // Both loops need the old and the new map, so the replacement comes last; current is not
        // to be used after the move.
        previous = std::move(current);
    }

    std::string lines = std::string(k_tag) + "Scan: " + std::to_string(devices.size()) +
                        " USB storage device(s) detected\n";
    for (const auto& device : devices) {
        lines += std::string(k_tag) + "  - " + device.name + " (" + device.status + ")\n";
    }
    seams.err << lines << std::flush;

    if (auto status = usb.status->lock()) {
        // Same reason as above: the switch-off resets the status under this lock
        // after storing the switch.
        if (!monitoring_on(usb))
            return;
        UsbStatus& s = **status;
        s.policy_active = true;
        s.connected_storage_devices = devices;
        // Counts the raw listing rather than the map: entries with ids D, empty and D give 3,
        // although the map holds one.
        s.blocked_count = static_cast<std::uint32_t>(devices.size());
        s.last_check = std::to_string(unix_seconds(seams.clock.now()));
        s.last_scan = k_usb_scan_ok;
    }
}

}  // namespace

const std::string& usb_inventory_script() {
    // Built on the first call and shared from then on; C++ makes this initialisation thread-safe.
    static const std::string script = build_inventory_script();
    return script;
}

UsbMonitorHandles usb_monitor_handles(const RuntimeUiState& state) {
    return UsbMonitorHandles{.monitor_enabled = state.usb_monitor_enabled,
                             .baseline = state.usb_baseline,
                             .events = state.usb_events,
                             .status = state.usb_status};
}

std::expected<std::vector<UsbStorageDevice>, std::string> enumerate_usb_storage(
    ProcessRunner& runner, std::ostream& err) {
    auto output =
        run_posture_tool(runner, tool::powershell, powershell_args(usb_inventory_script()),
                         k_posture_tool_timeout, k_probe_priority);
    // Empty means the run succeeded. Both messages begin with constant text, so a non-zero exit
    // with nothing on stderr still counts as a failure.
    std::string failure;
    if (!output) {
        failure = "Cannot run PowerShell: " + output.error();
    } else if (output->exit_code != 0) {
        failure = "PowerShell failed: " + output->stderr_text;
    }
    if (!failure.empty()) {
        log_line(err, failure);
        return std::unexpected(failure);
    }
    // Only stdout is parsed; warnings on stderr with exit code 0 are ignored.
    auto devices = parse_usb_scan_output(output->stdout_text);
    if (!devices)
        log_line(err, devices.error());
    return devices;
}

std::string now_rfc3339(const Clock& clock) {
    return format_rfc3339_utc(clock.now());
}

void run_usb_monitor_cycle(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams) {
    if (monitoring_on(usb)) {
        scan_while_on(usb, seams);
    } else {
        reset_while_off(usb, seams.clock);
    }
}

void usb_monitor_loop(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams,
                      std::stop_token stop) {
    for (;;) {
        run_usb_monitor_cycle(usb, seams);
        // A stop request does not cut this sleep short, so the loop can outlive the request by up
        // to one period, but it starts no further scan.
        seams.clock.sleep_for(k_usb_monitor_period);
        if (stop.stop_requested())
            return;
    }
}

void spawn_usb_monitor_thread(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams,
                              const ThreadStarter& start_thread, std::stop_token stop) {
    // Captures copies because the parameters may be gone before the thread ends. The copied seams
    // still hold references, so the runner, clock and stream must outlive the thread.
    start_thread("usb-monitor", [usb, seams, stop] { usb_monitor_loop(usb, seams, stop); });
}

void delayed_usb_monitor_start(const UsbMonitorHandles& usb, const UsbMonitorSeams& seams,
                               std::chrono::seconds delay, const ThreadStarter& start_thread,
                               std::stop_token stop) {
    seams.clock.sleep_for(delay);
    // A stop requested during the delay means the monitor thread is not started at all.
    if (stop.stop_requested())
        return;
    spawn_usb_monitor_thread(usb, seams, start_thread, stop);
}

}  // namespace orvexia
