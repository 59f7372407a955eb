#include "app/background_mode.h"

#include <iostream>

#include "wazuh/service_control.h"

namespace orvexia {

BackgroundSyncSeams background_sync_seams(ProcessSeams& seams) {
    return BackgroundSyncSeams{
        .portal = seams.portal,
        .audit = seams.audit,
        .runner = seams.runner,
        .wazuh_service_running = [&seams] { return get_wazuh_service_running_cmd(seams.runner); },
        .host = seams.host_info,
        .err = std::cerr,
    };
}

int run_background_mode(ProcessSeams& seams) {
    return run_background_sync(background_sync_seams(seams));
}

}  // namespace orvexia
