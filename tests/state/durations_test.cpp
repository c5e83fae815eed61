#include "state/durations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace vw {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Same value: equal bits (so -0.0 differs from +0.0), or both NaN.
bool same(std::optional<double> a, std::optional<double> b) {
    // Once this check has passed, either both are empty or both hold a value, so looking at a
    // alone is enough below.
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    // NaN needs its own rule because its sign and payload bits may vary: the NaN from inf + -inf
    // need not have the bits of the constant nan.
    if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
    return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

// Adds in the order of the list, which matters because the mean depends on the order of summing.
Durations durations_of(const std::vector<double>& values) {
    Durations d;
    for (double v : values) d.add(v);
    return d;
}

TEST(P95Rank, IsTheCeilingOfNineteenTwentiethsForEveryCount) {
    // The float product must never land above a whole rank: compare with exact integer arithmetic.
    EXPECT_EQ(p95_rank(0), 0u);
    for (std::size_t n = 1; n <= 200000; ++n) {
        ASSERT_EQ(p95_rank(n), (19 * n + 19) / 20) << n;
    }
    // Around where the rank stops being worked out in integers, it is still the float product's.
    constexpr std::size_t switch_at = std::size_t{1} << 40;
    for (std::size_t n = switch_at - 2000; n <= switch_at + 2000; ++n) {
        const auto by_product = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * 0.95));
        ASSERT_EQ(p95_rank(n), std::min(by_product, n)) << n;
    }
}

TEST(P95, NearestRankOfTheSortedValues) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    std::vector<double> one_to_20(20), one_to_21(21);
    std::iota(one_to_20.begin(), one_to_20.end(), 1.0);
    std::iota(one_to_21.begin(), one_to_21.end(), 1.0);
    // Arriving in descending order must not matter: rank 20 of 21 is still the value 20.
    std::reverse(one_to_21.begin(), one_to_21.end());
    const Case cases[] = {
        {{4.5}, 4.5}, {{3.0, 1.0}, 3.0}, {one_to_20, 19.0}, {one_to_21, 20.0}, {{2.0, 2.0, 2.0, 1.0}, 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p95(c.values), c.expected);
        EXPECT_EQ(durations_of(c.values).p95(), c.expected);
    }
}

TEST(Percentiles, NearestRanksFromOneSortAgreeWithP95) {
    const double fractions[] = {0.5, 0.9, 0.95, 0.99};
    std::vector<double> one_to_100(100);
    std::iota(one_to_100.begin(), one_to_100.end(), 1.0);
    std::shuffle(one_to_100.begin(), one_to_100.end(), std::mt19937(7));
    EXPECT_EQ(percentiles(one_to_100, fractions), (std::vector<std::optional<double>>{50.0, 90.0, 95.0, 99.0}));
    // One value is every percentile; none gives none.
    EXPECT_EQ(percentiles(std::vector<double>{4.5}, fractions), (std::vector<std::optional<double>>(4, 4.5)));
    EXPECT_EQ(percentiles(std::vector<double>{}, fractions), (std::vector<std::optional<double>>(4)));
    // The median of an even count is the lower middle value, by the same nearest rank.
    EXPECT_EQ(percentiles(std::vector<double>{3.0, 1.0, 4.0, 2.0}, fractions)[0], 2.0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> seconds(0.0, 5.0);
    for (std::size_t n = 1; n <= 300; ++n) {
        std::vector<double> values(n);
        for (double& v : values) v = seconds(rng);
        ASSERT_EQ(percentiles(values, fractions)[2], p95(values)) << n;
        ASSERT_EQ(percentile_rank(n, 0.95), p95_rank(n)) << n;
    }
}

// No values means no figure at all, rather than a zero that could pass for a real duration.
TEST(Durations, EmptyHasNoFigures) {
    Durations d;
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.mean());
    EXPECT_FALSE(d.p95());
    EXPECT_FALSE(d.max());
    EXPECT_FALSE(mean({}));
    EXPECT_FALSE(p95({}));
    EXPECT_FALSE(maximum({}));
}

TEST(Durations, MeanSumsLeftToRightInArrivalOrder) {
    // Exactly 0.5 in real arithmetic, but 1e16 + 1 rounds back to 1e16 at each step of a
    // left-to-right sum: the defined mean is 0.
    const std::vector<double> values = {1e16, 1.0, 1.0, -1e16};
    Durations d = durations_of(values);
    EXPECT_EQ(d.mean(), 0.0);
    EXPECT_TRUE(same(d.mean(), mean(values)));
    // Finding the percentile must not reorder the stored values, since the mean is defined over
    // their arrival order.
    EXPECT_EQ(d.values(), values);
}

TEST(Durations, SpecialValuesHaveOneDefinedOrder) {
    struct Case {
        std::vector<double> values;
        std::optional<double> mean, p95, max;
    };
    const Case cases[] = {
        // NaN ranks above +inf.
        {{1.0, nan, 2.0}, nan, nan, nan},
        {{inf, -inf}, nan, inf, inf},
        {{-inf, 3.0}, -inf, 3.0, 3.0},
        // -0.0 ranks below +0.0 whatever the arrival order; 0.0 + -0.0 is +0.0.
        {{-0.0, 0.0}, 0.0, 0.0, 0.0},
        {{0.0, -0.0}, 0.0, 0.0, 0.0},
        {{-0.0}, 0.0, -0.0, -0.0},
        {{1e308, 1e308}, inf, 1e308, 1e308},  // the sum overflows
    };
    for (const Case& c : cases) {
        Durations d = durations_of(c.values);
        // EXPECT_EQ would accept -0.0 for 0.0 and reject NaN against NaN, hence same.
        EXPECT_TRUE(same(d.mean(), c.mean)) << c.values.size();
        EXPECT_TRUE(same(d.p95(), c.p95)) << c.values.size();
        EXPECT_TRUE(same(d.max(), c.max)) << c.values.size();
        EXPECT_TRUE(same(mean(c.values), c.mean));
        EXPECT_TRUE(same(p95(c.values), c.p95));
        EXPECT_TRUE(same(maximum(c.values), c.max));
    }
}

// The incremental figures must equal the from-scratch definitions after every single value, for
// shapes that move the percentile boundary in both directions.
TEST(Durations, IncrementalFiguresMatchTheDefinitionsAfterEveryValue) {
    std::mt19937_64 rng(12345);
    const double specials[] = {0.0, -0.0, inf, -inf, nan, 1e300, -1e300, 5e-324};
    auto random_value = [&](int shape, std::size_t i) -> double {
        std::uniform_real_distribution<double> uni(0.0, 10.0);
        switch (shape) {
            case 0: return uni(rng);
            case 1: return static_cast<double>(i);          // ascending
            case 2: return 1e6 - static_cast<double>(i);    // descending
            case 3: return static_cast<double>(rng() % 4);  // many ties
            case 4: return (rng() % 10 == 0) ? specials[rng() % 8] : uni(rng);
            // Odd i adds the largest value again, even i a new smallest one.
            default: return (i % 2) ? 1e9 : -static_cast<double>(i);  // alternating extremes
        }
    };
    for (int shape = 0; shape < 6; ++shape) {
        Durations d;
        for (std::size_t i = 0; i < 3000; ++i) {
            d.add(random_value(shape, i));
            // The definitions go over the whole list, so after the first 400 values only one
            // length in 97 is compared; every value is still added.
            if (i < 400 || i % 97 == 0) {
                const auto& v = d.values();
                ASSERT_TRUE(same(d.mean(), mean(v))) << shape << " " << i;
                ASSERT_TRUE(same(d.p95(), p95(v))) << shape << " " << i;
                ASSERT_TRUE(same(d.max(), maximum(v))) << shape << " " << i;
            }
        }
    }
}

TEST(DurationOrder, IsATotalOrderOverSpecialValues) {
    const double ascending[] = {-inf, -1e300, -1.0, -5e-324, -0.0, 0.0, 5e-324, 1.0, 1e300, inf, nan};
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            EXPECT_EQ(duration_less(ascending[i], ascending[j]), i < j) << i << " " << j;
        }
    }
    // Two NaNs tie whatever their sign bit, so neither may come before the other.
    EXPECT_FALSE(duration_less(nan, -nan));
    EXPECT_FALSE(duration_less(-nan, nan));
}

}  // namespace
}  // namespace vw
