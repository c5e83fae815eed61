// The shape of a function's latencies: its durations kept sorted as the list grows, so that a
// frame can ask for any percentile and a histogram over logarithmic buckets without sorting them
// all again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vw {

// A histogram of durations over buckets whose edges grow by one factor from the smallest positive
// duration to the largest.
struct LatencyHistogram {
    std::vector<std::uint64_t> counts;  // per bucket, shortest first
    double low = 0;                     // the first bucket's lower edge (the smallest positive value)
    double high = 0;                    // the last bucket's upper edge (the largest value)
    std::size_t p95_bucket = 0;         // the bucket that holds the p95

    // The edges of bucket i: from low × factor^i to low × factor^(i + 1).
    double lower_edge(std::size_t i) const;
    double upper_edge(std::size_t i) const;
};

class LatencyShape {
public:
    // Takes in what `values` holds beyond the values taken so far: the list must only have grown
    // since the last call (FunctionStats::durations does, for the whole run), else use a new shape.
    // The new values are sorted on their own and merged in: O(n) for a list of n.
    void catch_up(std::span<const double> values);

    std::size_t size() const { return keys_.size(); }

    // The nearest-rank percentile, by the rule the p95 of a function uses (percentile_rank over
    // values ordered by duration_less); absent with no values.
    std::optional<double> percentile(double fraction) const;
    std::optional<double> max() const;

    // The values over `buckets` buckets (at least 1; absent with no values). A value at or below
    // 0 counts in the first bucket, one beyond the largest finite value (an infinity or a NaN) in
    // the last. With a single positive value, or all equal, every value is in the one bucket that
    // remains.
    std::optional<LatencyHistogram> histogram(std::size_t buckets) const;

private:
    std::vector<std::uint64_t> keys_;  // duration_rank_key of each value, ascending
};

}  // namespace vw
