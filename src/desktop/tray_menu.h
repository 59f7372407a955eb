#pragma once

#include "app/setup.h"
#include "shell/app_builder.h"

namespace orvexia {

// The tray icon with its three items: open the window, about, quit.
TrayResult build_tray_menu(shell::AppHandle& app);

}  // namespace orvexia
