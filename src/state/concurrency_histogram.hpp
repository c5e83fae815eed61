// The seconds that calls spent in flight, per bucket of time, for calls that are no longer kept one
// by one: what a timeline needs to show how many ran at once, in bounded memory on any run length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vw {

class ConcurrencyHistogram {
public:
    // Buckets start a second wide; when covering every span would take more than `bucket_limit`
    // of them, neighbouring pairs merge and the width doubles.
    static constexpr std::size_t default_bucket_limit = 16384;
    explicit ConcurrencyHistogram(std::size_t bucket_limit = default_bucket_limit);

    // Counts a span in flight from `start` to `end`: O(1) unless the buckets must grow. A span
    // with an end that is not finite, or that ends before it starts, covers no time.
    void add(double start, double end);

    bool empty() const { return partial_.empty(); }
    std::size_t buckets() const { return partial_.size(); }
    double bucket_seconds() const { return width_; }
    // Where the first bucket starts (a whole second).
    double origin() const { return origin_; }

    // The in-flight seconds of the spans between `from` and `to`: exact over whole buckets, and
    // over part of a bucket that bucket's seconds in proportion, as if spread evenly over it.
    double seconds_between(double from, double to) const;

private:
    void cover(double start, double end);
    void coarsen();
    // Brings cumulative_ up to date from the first bucket changed.
    void settle() const;
    // The in-flight seconds from the origin up to `t`.
    double seconds_before(double t) const;

    std::size_t limit_;
    double origin_ = 0;
    double width_ = 1;
    std::vector<double> partial_;              // the seconds of spans that start or end in each bucket
    std::vector<std::int64_t> steps_;          // per bucket, the spans that cover it whole from there on
    mutable std::vector<std::int64_t> whole_;  // the running sum of steps_: spans covering each whole
    mutable std::vector<double> cumulative_;   // the seconds of the buckets before each one
    mutable std::size_t changed_from_ = 0;
};

}  // namespace vw
