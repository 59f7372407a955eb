#include "portal/posture_sync.h"
#include "wazuh/service_control.h"
