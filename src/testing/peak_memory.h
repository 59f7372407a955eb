#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/test_support.h"

namespace orvexia::testing {

inline constexpr std::uint64_t k_mebibyte = 1024 * 1024;

// How far `work` raises the process's peak resident memory above what it held
// when the work began, in bytes: what one hostile input costs while it is handled.
template <class Work>
std::uint64_t peak_memory_growth(Work&& work) {
    EXPECT_TRUE(reset_peak_resident_bytes()) << "the peak resident memory cannot be reset here";
    const std::uint64_t before = peak_resident_bytes();
    std::forward<Work>(work)();
    const std::uint64_t after = peak_resident_bytes();
    return after > before ? after - before : 0;
}

}  // namespace orvexia::testing
