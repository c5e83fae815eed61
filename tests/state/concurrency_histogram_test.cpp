// The in-flight seconds per bucket of time: spans inside one bucket and across several, buckets
// that double in width once there would be too many, spans before the first bucket, and spans
// that cover no time.
#include "state/concurrency_histogram.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vw {
namespace {

struct Query {
    double from = 0;
    double to = 0;
    double seconds = 0;
};

struct Case {
    std::string name;
    std::size_t limit = ConcurrencyHistogram::default_bucket_limit;
    std::vector<std::pair<double, double>> spans;
    double width = 1;
    std::vector<Query> queries;
};

TEST(ConcurrencyHistogram, SecondsInFlightBetweenTwoTimes) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"inside one bucket", 8, {{10.2, 10.7}}, 1, {{10, 11, 0.5}, {9, 12, 0.5}, {10, 10.5, 0.25}, {11, 12, 0}}},
        {"across buckets",
         8,
         {{10.5, 13.25}},
         1,
         {{10, 11, 0.5}, {11, 12, 1}, {12, 13, 1}, {13, 14, 0.25}, {0, 100, 2.75}, {11.5, 12.5, 1}}},
        {"overlapping spans add up",
         8,
         {{10, 12}, {11, 11.5}, {11, 14}},
         1,
         {{10, 11, 1}, {11, 12, 2.5}, {12, 13, 1}, {13, 14, 1}, {14, 15, 0}}},
        // From 10 to 17 would take seven buckets of a second: four of two seconds instead.
        {"across a doubling",
         4,
         {{10.5, 11}, {12, 16.5}},
         2,
         {{10, 12, 0.5}, {12, 14, 2}, {14, 16, 2}, {16, 18, 0.5}, {16, 17, 0.25}, {10, 18, 5}}},
        {"doubling more than once", 4, {{0.5, 20}}, 8, {{0, 8, 7.5}, {8, 16, 8}, {16, 24, 4}, {4, 12, 7.75}}},
        {"before the first bucket", 8, {{100, 101}, {96.5, 97}}, 1, {{96, 97, 0.5}, {97, 100, 0}, {100, 101, 1}}},
        {"spans of no time", 8, {{5, 5}, {6, 4}, {nan, 3}, {1, inf}, {-inf, 1}}, 1, {{-100, 100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConcurrencyHistogram h(c.limit);
        for (const auto& [start, end] : c.spans) h.add(start, end);
        EXPECT_LE(h.buckets(), c.limit);
        EXPECT_EQ(h.bucket_seconds(), c.width);
        for (const Query& q : c.queries) {
            EXPECT_DOUBLE_EQ(h.seconds_between(q.from, q.to), q.seconds) << q.from << " to " << q.to;
        }
    }
}

TEST(ConcurrencyHistogram, SpansAddedBetweenReadsCountFromTheFirstBucketTheyChange) {
    ConcurrencyHistogram h(8);
    h.add(0, 3);
    EXPECT_DOUBLE_EQ(h.seconds_between(0, 8), 3);
    // A later span, then one in the middle of what was read: the buckets after it are made again.
    h.add(5, 6.5);
    h.add(1, 2);
    EXPECT_DOUBLE_EQ(h.seconds_between(0, 8), 5.5);
    EXPECT_DOUBLE_EQ(h.seconds_between(6, 8), 0.5);
    // A week of spans in eight buckets.
    h.add(0, 7 * 86400.0);
    EXPECT_LE(h.buckets(), 8u);
    EXPECT_DOUBLE_EQ(h.seconds_between(0, 8 * h.bucket_seconds()), 7 * 86400.0 + 5.5);
}

}  // namespace
}  // namespace vw
