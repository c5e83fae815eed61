// A function's latency shape: percentiles by the nearest rank the p95 uses, kept as the list grows,
// and the histogram over logarithmic buckets with the p95's bucket.
#include "state/latency_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "state/durations.hpp"

namespace vw {
namespace {

std::vector<double> one_to(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1.0);
    std::shuffle(v.begin(), v.end(), std::mt19937(3));
    return v;
}

TEST(LatencyShape, PercentilesOfKnownListsTakenInTwoPieces) {
    struct Case {
        std::vector<double> values;
        double p50, p90, p95, p99, max;
    };
    const Case cases[] = {
        {{4.5}, 4.5, 4.5, 4.5, 4.5, 4.5},
        {{3, 1, 4, 2}, 2, 4, 4, 4, 4},  // the median of an even count is the lower
                                        // middle one
        {one_to(20), 10, 18, 19, 20, 20},
        {one_to(21), 11, 19, 20, 21, 21},
        {one_to(100), 50, 90, 95, 99, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        // The list grows between two frames: the shape takes the new values in.
        LatencyShape shape;
        shape.catch_up(std::span(c.values).first(c.values.size() / 2));
        shape.catch_up(c.values);
        EXPECT_EQ(shape.size(), c.values.size());
        EXPECT_EQ(shape.percentile(0.50), c.p50);
        EXPECT_EQ(shape.percentile(0.90), c.p90);
        EXPECT_EQ(shape.percentile(0.95), c.p95);
        EXPECT_EQ(shape.percentile(0.99), c.p99);
        EXPECT_EQ(shape.max(), c.max);
        // The same as the function's own p95.
        EXPECT_EQ(shape.percentile(0.95), p95(c.values));
    }
    EXPECT_FALSE(LatencyShape().percentile(0.5).has_value());
    EXPECT_FALSE(LatencyShape().histogram(8).has_value());
}

TEST(LatencyShape, HistogramBucketsGrowByOneFactorAndMarkTheP95) {
    struct Case {
        std::vector<double> values;
        std::size_t buckets;
        std::vector<std::uint64_t> counts;
        std::size_t p95_bucket;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // Edges 1, 10, 100, 1000.
        {{1, 3, 30, 300, 1000}, 3, {2, 1, 2}, 2},
        // The p95 of 22 is the 21st: the first bucket's; an empty bucket between.
        {{1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1000}, 3, {21, 0, 1}, 0},
        // At or below 0 in the first bucket, an infinity in the last.
        {{0, -1, 1, 30, 1000, inf}, 3, {3, 1, 2}, 2},
        // All equal, or nothing positive: one bucket.
        {{2, 2, 2}, 8, {3}, 0},
        {{0}, 8, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        LatencyShape shape;
        shape.catch_up(c.values);
        const std::optional<LatencyHistogram> h = shape.histogram(c.buckets);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->counts, c.counts);
        EXPECT_EQ(h->p95_bucket, c.p95_bucket);
    }
    LatencyShape shape;
    shape.catch_up(std::vector<double>{1, 3, 30, 300, 1000});
    const LatencyHistogram h = *shape.histogram(3);
    EXPECT_DOUBLE_EQ(h.lower_edge(0), 1.0);
    EXPECT_DOUBLE_EQ(h.lower_edge(1), 10.0);
    EXPECT_DOUBLE_EQ(h.upper_edge(1), 100.0);
    EXPECT_DOUBLE_EQ(h.upper_edge(2), 1000.0);
}

}  // namespace
}  // namespace vw
