// The timing of the benchmarks: elapsed times in milliseconds or seconds,
// the figures of a series of times (quantiles, minimum, maximum, mean), and
// the line of a timed step that the data-entry benchmarks print.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace tolmeris::bench {

using Clock = std::chrono::steady_clock;

template <typename Rep, typename Period>
double ms(std::chrono::duration<Rep, Period> d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

inline double ms(Clock::time_point from) {
  return ms(Clock::now() - from);
}

inline double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The user and system seconds of this process so far, all its threads
// (from the benchmark's run line, bench/run_report.cpp).
double processCpuSeconds();
// The machine's three load averages as text ("unknown" where they cannot be
// read).
std::string machineLoad();

// A series of times, sorted once; every figure is 0 without times.
class Times {
 public:
  explicit Times(std::vector<double> times) : sorted_(std::move(times)) { std::sort(sorted_.begin(), sorted_.end()); }

  size_t size() const { return sorted_.size(); }
  // The time at rank q * n of the sorted series (q from 0 to 1): the median
  // at 0.5, the 99th percentile at 0.99, the highest time past the end.
  double at(double q) const {
    if (sorted_.empty()) return 0;
    return sorted_[std::min(sorted_.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted_.size())))];
  }
  double median() const { return at(0.5); }
  double min() const { return sorted_.empty() ? 0 : sorted_.front(); }
  double max() const { return sorted_.empty() ? 0 : sorted_.back(); }
  double mean() const {
    return sorted_.empty() ? 0 : std::accumulate(sorted_.begin(), sorted_.end(), 0.0) / static_cast<double>(size());
  }

 private:
  std::vector<double> sorted_;
};

// "what  median .. ms   p90 .. ms   max .. ms   (n runs)".
inline void report(const char* what, std::vector<double> times) {
  const Times t(std::move(times));
  std::printf("%-32s median %7.3f ms   p90 %7.3f ms   max %7.3f ms   (%zu runs)\n", what, t.median(), t.at(0.9),
              t.max(), t.size());
}

}  // namespace tolmeris::bench
