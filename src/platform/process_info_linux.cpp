#include "platform/process_info.h"

#include <unistd.h>

namespace orvexia {

long current_process_id() {
    return static_cast<long>(::getpid());
}

}  // namespace orvexia
