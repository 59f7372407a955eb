#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/test_support.h"

namespace orvexia::testing {

inline constexpr std::uint64_t k_mebibyte = 1024 * 1024;

// How far `work` raises the process's peak resident memory above what it held
// when the work began, in bytes: what one hostile input costs while it is handled.
// Under AddressSanitizer freed blocks stay resident in its quarantine (up to
// 256 MiB), so the peak says nothing about what the code holds: the work runs
// for its heap checks and counts as no growth; the other builds check the bounds.
template <class Work>
std::uint64_t peak_memory_growth(Work&& work) {
#if defined(__SANITIZE_ADDRESS__)
    std::forward<Work>(work)();
    return 0;
#else
    EXPECT_TRUE(reset_peak_resident_bytes()) << "the peak resident memory cannot be reset here";
    const std::uint64_t before = peak_resident_bytes();
    std::forward<Work>(work)();
    const std::uint64_t after = peak_resident_bytes();
    return after > before ? after - before : 0;
#endif
}

// How many more bytes the heap holds once `work` is done than before it: what a
// call keeps for later. Under AddressSanitizer, whose allocator the heap count
// does not see, the work runs for its heap checks and counts as keeping nothing.
template <class Work>
std::uint64_t held_memory_growth(Work&& work) {
#if defined(__SANITIZE_ADDRESS__)
    std::forward<Work>(work)();
    return 0;
#else
    const std::uint64_t before = heap_bytes_in_use();
    std::forward<Work>(work)();
    const std::uint64_t after = heap_bytes_in_use();
    return after > before ? after - before : 0;
#endif
}

}  // namespace orvexia::testing
