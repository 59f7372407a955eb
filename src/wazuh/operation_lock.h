#pragma once

#include <mutex>

namespace orvexia {

// One process-wide lock around every Wazuh operation that edits the agent's files
// or stops and starts its service (configuration, install, the boot-time
// install and ensure, the watchdog's restart), so that, for example, the watchdog
// never starts the service between the install's stop and its key import.
// Nothing that holds it takes it again.
std::mutex& wazuh_operation_lock();

}  // namespace orvexia
