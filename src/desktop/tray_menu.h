#pragma once

#include "app/setup.h"
#include "core/json.h"
#include "shell/app_builder.h"

namespace orvexia {

// What the page receives with "tray-about" (keys in ascending order).
Json tray_about_payload();

// The tray icon with its three items: open the window, about, quit. Builds and
// shows it; the caller stores it in the tray slot.
TrayResult build_tray_menu(shell::AppHandle& app);

// The menu's and the icon's handlers.
void on_tray_menu_event(shell::AppHandle& app, const std::string& item_id);
void on_tray_icon_event(shell::AppHandle& app, shell::TrayClick click);

}  // namespace orvexia
