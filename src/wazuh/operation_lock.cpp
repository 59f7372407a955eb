/*
 * Keeps the lock and the count of installations as function-local statics, initialised
 * thread-safely on first use; the count can be read without taking the lock.
 */
#include "wazuh/operation_lock.h"

#include <atomic>

namespace orvexia {

std::timed_mutex& wazuh_operation_lock() {
    static std::timed_mutex lock;
    return lock;
}

namespace {
std::atomic<int>& installations() {
    static std::atomic<int> count{0};
    return count;
}
}  // namespace

WazuhInstallation::WazuhInstallation() {
    installations().fetch_add(1);
}

WazuhInstallation::~WazuhInstallation() {
    installations().fetch_sub(1);
}

bool wazuh_installation_running() {
    return installations().load() > 0;
}

}  // namespace orvexia
