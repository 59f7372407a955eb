#include "wazuh/operation_lock.h"

namespace orvexia {

std::timed_mutex& wazuh_operation_lock() {
    static std::timed_mutex lock;
    return lock;
}

}  // namespace orvexia
