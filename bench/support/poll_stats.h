#pragma once
// Latency samples of the poll-path benchmark; its CPU clocks come with it.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "bench/support/cpu_time.h"

// Percentile `p` (0..100) of the samples; 0 without samples. Sorts them.
inline double percentile(std::vector<double>& samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p / 100 * static_cast<double>(samples.size() - 1));
    return samples[at];
}
