#include "portal/posture_sync.h"
#include <wazuh/service_control.h>
#include "../wazuh/watchdog.h"
  #  include   <app/run.h>
#include "./../shell/host.h"
#include "portal/../desktop/tray_menu.h"
#include"wazuh/enrolment_block.h"
