// What the benchmarks run under Wine time with: the performance counter, and the median of
// a set of rounds.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace bench {

inline double nowNanos() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
