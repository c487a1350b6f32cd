// How the benchmarks take their figures: milliseconds on a timer, the median of the runs.
#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace tally::bench {

// The time on `t` in milliseconds.
inline double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The median of the runs' figures (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace tally::bench
