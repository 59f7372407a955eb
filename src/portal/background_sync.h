#pragma once

#include <string>
#include <string_view>

namespace orvexia {

// Exit codes of the windowless sync.
inline constexpr int k_background_sync_ok = 0;         // 2xx, or skipped (not enrolled)
inline constexpr int k_background_sync_failed = 1;     // error text or another status
inline constexpr int k_background_sync_no_folder = 2;  // no local application-data folder
inline constexpr int k_background_sync_no_runtime = 3;

// The first `count` Unicode scalar values of UTF-8 text.
std::string utf8_first_chars(std::string_view text, std::size_t count);

// The "--orvexia-background-sync" mode: reads the mirrored device id and sync
// URL, runs one posture sync on a runtime of its own with a fresh shared state,
// writes the outcome to the audit log and returns the process's exit code.
// Touches nothing of the window: no GTK, no web view, no tray.
int run_background_portal_sync();

}  // namespace orvexia
