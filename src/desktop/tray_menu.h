#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/panic_log.h"
#include "core/runtime_state.h"
#include "platform/clock.h"
#include "shell/app_builder.h"

namespace orvexia {

// A built tray icon, or why it could not be built.
using TrayResult = std::expected<std::unique_ptr<TrayIcon>, std::string>;

// What the page receives with "tray-about" (keys in ascending order).
Json tray_about_payload();

// The tray icon with its three items: open the window, about, quit. Builds and
// shows it; the caller stores it in the tray slot.
TrayResult build_tray_menu(shell::AppHandle& app);

// The menu's and the icon's handlers.
void on_tray_menu_event(shell::AppHandle& app, const std::string& item_id);
void on_tray_icon_event(shell::AppHandle& app, shell::TrayClick click);

// The tray slot holds an icon, or its lock is broken: either way nothing is to be built.
bool tray_present_or_broken(RuntimeUiState& state);
// Puts a built icon in the slot. A broken lock drops (releases) the new icon;
// one that appeared meanwhile is replaced.
void store_tray(RuntimeUiState& state, std::unique_ptr<TrayIcon> icon);

// Tries to build the tray again after waits of 2, 2, 3, 4, 5, 5, 5 and 5 s,
// until the slot holds an icon (or its lock is broken).
void tray_retry_task(Scheduler& scheduler, PanicLog& panic_log,
                     std::function<TrayResult()> build_tray, RuntimeUiStateHandle state);

}  // namespace orvexia
