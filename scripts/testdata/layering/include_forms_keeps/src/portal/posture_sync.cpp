#include "posture_sync.h"
#include "./posture_sync.h"
#include "../posture/usb_monitor.h"
#include <core/audit_log.h>
#include <fmt/format.h>
#include <wazuh.h>
// #include "wazuh/watchdog.h"
#include "wazuh/agent_view.h"
