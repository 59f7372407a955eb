#pragma once

#include "app/desktop_ports.h"
#include "desktop/tray_menu.h"
#include "shell/host.h"
