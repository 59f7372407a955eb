/*
 * Decides whether the program may restart itself with administrator rights, starts that copy
 * through the system's prompt and ends the current process. should_auto_elevate screens the launch
 * arguments before asking the relay, while request_admin_relaunch applies the policy of
 * auto_elevate_allowed and reports an outcome. relay_parameters puts a marker first in the new
 * command line, and should_auto_elevate refuses when it finds that marker, so a relaunched copy
 * does not start yet another.
 */
#include "desktop/elevation_relay.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/anticheat_detection.h"
#include "desktop/boot_safe.h"
#include "desktop/launch_args.h"

namespace orvexia {

std::string quote_windows_argument(std::string_view arg) {
    // An empty argument must still be quoted, or it would vanish from the command line and shift
    // those after it.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(arg);
    // The parser reads 2n backslashes before a quote as n and a quote that ends
    // the argument, 2n+1 as n and a literal quote; elsewhere backslashes are
    // literal. Without the doubling "C:\My Dir\" would swallow the next argument.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // For a\"b one backslash is pending at the quote, so 2 * 1 + 1 = 3 are written before
            // it; the parser reads them as one backslash and a literal quote.
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string relay_parameters(const std::vector<std::string>& process_args) {
    std::string text = k_arg_elevated_relay;
    // Index 0 is the program itself, which the shell call receives separately. A marker already
    // present is skipped, so it appears once however often the arguments are relayed.
    for (std::size_t i = 1; i < process_args.size(); ++i) {
        if (process_args[i] == k_arg_elevated_relay)
            continue;
        text += ' ';
        text += quote_windows_argument(process_args[i]);
    }
    return text;
}

bool should_auto_elevate(const std::vector<std::string>& args, ElevationRelay& relay) {
    if (has_arg(args, k_arg_elevated_relay) || has_arg(args, k_arg_background_sync) ||
        has_arg(args, k_arg_boot_safe)) {
        return false;
    }
    return relay.auto_elevate_allowed();
}

bool auto_elevate_allowed(const ElevationSeams& s) {
    if (s.elevation.process_is_elevated())
        return false;
    if (env_switch_on(s.env, "ORVEXIA_SKIP_AUTO_ELEVATE"))
        return false;
    return detect_kernel_anticheat_products(s.drive).empty();
}

std::expected<void, std::string> relaunch_elevated(const ElevationSeams& s) {
    auto exe = s.folders.executable_path();
    if (!exe)
        return std::unexpected("current_exe: " + exe.error());
    const std::intptr_t code =
        s.elevation.shell_execute_runas(*exe, relay_parameters(s.process_args));
    // ShellExecuteW reports success with a value above 32; anything up to 32 is an error code,
    // which goes into the message.
    if (code > 32)
        return {};
    return std::unexpected(
        fmt::format("ShellExecuteW runas failed (code {}); approve the administrator prompt or "
                    "launch from an elevated "
                    "shortcut",
                    code));
}

OrderedJson get_elevation_status(const Elevation& elevation) {
    OrderedJson status = OrderedJson::object();
    status["elevated"] = elevation.process_is_elevated();
    status["bootSafeLaunch"] = boot_safe_mode();
    return status;
}

AdminRelaunch request_admin_relaunch(const ElevationSeams& s) {
    using Outcome = AdminRelaunch::Outcome;
    // Must come before the policy check: auto_elevate_allowed is also false for an elevated
    // process, and the caller would be told of a refusal instead.
    if (s.elevation.process_is_elevated())
        return {Outcome::already_elevated};
    if (!auto_elevate_allowed(s))
        return {Outcome::refused, k_elevation_unavailable_text};
    auto started = relaunch_elevated(s);
    if (!started)
        return {Outcome::refused, started.error()};
    return {Outcome::started};
}

void end_process_after_relay(RuntimeUiState& state, AuditLog& audit) {
    audit.append("INFO", "lifecycle", "application_exit");
    std::unique_ptr<TrayIcon> icon;
    // The icon is moved out while the lock is held and destroyed only after the lock is released,
    // so its destructor does not run under the tray lock.
    if (auto tray = state.tray.lock())
        icon = std::move(**tray);
    icon.reset();  // removes the icon from the notification area
    // std::_Exit need not write out buffered streams, so they are flushed here while that is still
    // possible.
    std::fflush(nullptr);
    // No destructors and no joins: the elevated copy is already starting.
    std::_Exit(0);
}

}  // namespace orvexia
