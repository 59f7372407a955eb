#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace orvexia::testing {

// How many times longer `work(large)` takes than `work(small)`, each the fastest
// of a few runs made side by side in this process. A test of how the cost grows
// compares two sizes in one run this way, never a time against a fixed bound:
// a sanitizer build, or one sharing the machine with other tests, is slower in
// both measurements alike.
template <class Work>
double cost_ratio(Work&& work, std::size_t small, std::size_t large, int runs = 3) {
    using Clock = std::chrono::steady_clock;
    Clock::duration fastest_small = Clock::duration::max();
    Clock::duration fastest_large = Clock::duration::max();
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so a slow moment of the machine falls on both sizes.
        auto start = Clock::now();
        work(small);
        fastest_small = std::min(fastest_small, Clock::now() - start);
        start = Clock::now();
        work(large);
        fastest_large = std::min(fastest_large, Clock::now() - start);
    }
    return std::chrono::duration<double>(fastest_large).count() /
           std::max(std::chrono::duration<double>(fastest_small).count(), 1e-9);
}

}  // namespace orvexia::testing
