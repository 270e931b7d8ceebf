#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kestova {

// Records the median, the 95th percentile and the largest of the times one
// benchmark measured itself, in milliseconds, as its counters.
inline void recordPercentiles(benchmark::State &state, std::vector<double> &milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&milliseconds](double share) {
        return milliseconds[std::min(milliseconds.size() - 1,
                                     std::size_t(share * double(milliseconds.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = milliseconds.back();
}

} // namespace kestova
