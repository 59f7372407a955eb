#pragma once

#include <functional>
#include <string>

#include "core/worker.h"

namespace orvexia {

// Starts a named long-lived thread. The agent passes the detached starter; tests
// pass one that keeps the threads so that they can join them.
using ThreadStarter = std::function<void(const std::string& name, std::function<void()> body)>;

inline ThreadStarter detached_thread_starter() {
    return [](const std::string& name, std::function<void()> body) {
        spawn_detached(name, std::move(body));
    };
}

}  // namespace orvexia
