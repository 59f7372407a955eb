#pragma once

#include <chrono>
#include <mutex>

namespace orvexia {

// One process-wide lock around every Wazuh operation that edits the agent's files
// or stops and starts its service (configuration, install, the boot-time
// install and ensure, the watchdog's restart), so that, for example, the watchdog
// never starts the service between the install's stop and its key import.
// Nothing that holds it takes it again.
std::timed_mutex& wazuh_operation_lock();

// How long a page command on the window's thread waits for the lock. An install
// holds it across msiexec (up to 15 minutes); the window must not freeze for that.
inline constexpr std::chrono::milliseconds k_page_lock_wait{2'000};

// An installation under way, for as long as this lives; an install takes it
// once it holds the lock, so that a caller waiting for the lock can tell an
// installation (minutes) from any other Wazuh operation (seconds).
class WazuhInstallation {
  public:
    WazuhInstallation();
    ~WazuhInstallation();
    WazuhInstallation(const WazuhInstallation&) = delete;
    WazuhInstallation& operator=(const WazuhInstallation&) = delete;
};

bool wazuh_installation_running();

}  // namespace orvexia
