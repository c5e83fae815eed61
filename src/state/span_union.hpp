// The union of time spans that are never taken out again, such as those of the calls compaction
// took out of the list: kept as separate segments in order, so that it costs one segment per
// stretch of busy time rather than one entry per call, with the sum of the spans' lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vw {

// One span from `start` to `end`.
struct TimeSpan {
    double start = 0;
    double end = 0;
};

class SpanUnion {
public:
    // Whether a span can be folded into segments without changing what the walk of busy_time_of
    // gives: finite ends, not ending before it starts. A walk counts any other span in its own
    // way (a negative length, a NaN), which a segment cannot stand for.
    static bool fits(double start, double end);

    // Adds a span for which fits() holds.
    void add(double start, double end);

    // The segments by start, each starting after the end of the one before: every span merged with
    // those that start no later than its end, as the walk of busy_time_of merges them.
    const std::vector<TimeSpan>& segments() const;
    // The lengths (end - start) of the spans, added in the order they came, from 0.
    double sum() const { return sum_; }
    // The duration_rank_key of the start of the first segment changed since the last take, if any:
    // the segments before it are the same, at the same places.
    std::optional<std::uint64_t> take_change() const;

private:
    void note_change(double start) const;
    // Merges the spans that came out of order, sorted, into the segments from where they belong.
    void merge() const;

    // Spans out of order wait here, at most this many, so that a run of them costs one merge.
    static constexpr std::size_t pending_limit = 4096;

    mutable std::vector<TimeSpan> segments_;
    mutable std::vector<TimeSpan> pending_;
    mutable std::vector<TimeSpan> scratch_;
    mutable std::optional<std::uint64_t> change_;
    double sum_ = 0;
};

}  // namespace vw
