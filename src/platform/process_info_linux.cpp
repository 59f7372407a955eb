#include "platform/process_info.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace orvexia {

long current_process_id() {
    return static_cast<long>(::getpid());
}

void end_process_now(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace orvexia
