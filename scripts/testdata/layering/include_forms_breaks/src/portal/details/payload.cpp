#include "../posture_sync.h"
#include "../../wazuh/watchdog.h"
