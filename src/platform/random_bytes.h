#pragma once

#include <cstddef>

namespace orvexia {

// Fills `size` bytes at `out` from the operating system's cryptographic random
// source (getrandom here, BCryptGenRandom on Windows), waiting for it to be
// seeded. False when the source failed; `out` is then not to be used.
bool system_random_bytes(void* out, std::size_t size);

}  // namespace orvexia
