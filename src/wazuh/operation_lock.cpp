#include "wazuh/operation_lock.h"

namespace orvexia {

std::mutex& wazuh_operation_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace orvexia
