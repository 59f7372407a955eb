/*
 * Reports the process id and ends the process without the usual teardown, flushing output first.
 */
#include "platform/process_info.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace orvexia {
namespace {

std::atomic<void (*)()> process_end_flush{nullptr};

}  // namespace

long current_process_id() {
    return static_cast<long>(::getpid());
}

void set_process_end_flush(void (*flush)()) {
    process_end_flush.store(flush);
}

// The hook runs before the stream flushes, so that text it releases into them still gets out.
void end_process_now(int code) {
    if (const auto flush = process_end_flush.load())
        flush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace orvexia
