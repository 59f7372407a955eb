#pragma once

#include <chrono>
#include <utility>

#include "core/task_runtime.h"
#include "platform/clock.h"

namespace orvexia::testing {

// Runs `task` on `runtime` and advances `clock` past every wait it makes (its
// own waits and the sleeps of its blocking jobs), so whole retry schedules run
// at once; returns what the task returned.
template <class T>
T run_with_manual_waits(TaskRuntime& runtime, ManualClock& clock, Task<T> task) {
    auto future = runtime.start(std::move(task));
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (clock.pending_timers() > 0 || clock.sleepers() > 0)
            clock.advance_to_next();
    }
    return future.get();
}

}  // namespace orvexia::testing
