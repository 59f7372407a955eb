#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orvexia {

// Names the calling thread for debuggers and the system's thread lists; the
// first 15 bytes are kept.
void name_this_thread(const std::string& name);

// The calling thread's name; empty when it cannot be read.
std::string this_thread_name();

// The calling thread's stack size in bytes; 0 when it cannot be read.
std::size_t this_thread_stack_size();

// Runs `body` on a new thread named `name` with a stack of at least
// `stack_bytes`, and waits for it to end. False when no such thread could be
// started (`body` has not run then).
bool run_on_new_thread(std::size_t stack_bytes, const std::string& name,
                       const std::function<void()>& body);

}  // namespace orvexia
