#include "posture/usb_monitor.h"
#include "desktop/tray_menu.h"
#include "wazuh/watchdog.h"
