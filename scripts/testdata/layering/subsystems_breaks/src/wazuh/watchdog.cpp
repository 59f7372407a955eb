#include "wazuh/watchdog.h"
#include "shell/host.h"
