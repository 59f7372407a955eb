#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// The arguments the agent gives its own later starts: the autostart entry, the
// hourly background task and the elevated copy.
inline constexpr const char* k_arg_boot_safe = "--boot-safe";
inline constexpr const char* k_arg_background_sync = "--orvexia-background-sync";
inline constexpr const char* k_arg_elevated_relay = "--elevated-relay";
inline constexpr const char* k_arg_minimized = "--minimized";

// Arguments are matched whole, exactly and case-sensitively.
inline bool has_arg(const std::vector<std::string>& args, std::string_view wanted) {
    return std::find(args.begin(), args.end(), wanted) != args.end();
}

}  // namespace orvexia
