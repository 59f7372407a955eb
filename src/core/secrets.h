#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvexia {

// Secrets the process holds (agent secret, manager token, enrolment password,
// agent key) are registered here when they are read or stored, so that the
// audit log and the panic log can blank them out whatever text a caller passes.
void register_secret(std::string_view secret);

// `text` with every registered secret replaced by "[REDACTED]".
std::string redact_secrets(std::string_view text);

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop as a dead store, so a secret does not linger in freed memory.
void wipe_secret_bytes(void* data, std::size_t size);

// Test support: forget every registered secret.
void clear_registered_secrets();

}  // namespace orvexia
