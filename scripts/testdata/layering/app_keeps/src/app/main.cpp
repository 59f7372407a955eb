#include "app/run.h"
#include "desktop/tray_menu.h"
#include "shell/host.h"
