#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace orvexia {

// Starts a detached thread named `name` (at most 15 characters are kept). A
// panic inside `body` is reported once and ends only this thread. A thread that
// cannot be created raises the panic "failed to spawn thread" in the caller.
void spawn_detached(const std::string& name, std::function<void()> body,
                    std::source_location where = std::source_location::current());

}  // namespace orvexia
