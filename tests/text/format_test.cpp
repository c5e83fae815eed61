// Durations, ages, percentages and the saturating conversions.
#include "text/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vw {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

TEST(Saturate, Unsigned64) {
    const std::pair<double, uint64_t> cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.999, 0},
        {1.0, 1},
        {2.9, 2},
        {-1.0, 0},
        {-1e300, 0},
        {-inf, 0},
        {nan, 0},
        {1e300, u64_max},
        {inf, u64_max},
        {18446744073709551616.0, u64_max},                  // 2^64
        {18446744073709549568.0, 18446744073709549568ull},  // the largest double below 2^64
    };
    for (auto [v, want] : cases) EXPECT_EQ(saturate_u64(v), want) << v;
}

TEST(Saturate, Signed64) {
    constexpr int64_t mx = std::numeric_limits<int64_t>::max(), mn = std::numeric_limits<int64_t>::min();
    const std::pair<double, int64_t> cases[] = {
        {nan, 0},
        {-2.7, -2},
        {2.7, 2},
        {9223372036854775808.0, mx},
        {-9223372036854775808.0, mn},
        {1e300, mx},
        {-1e300, mn},
        {inf, mx},
        {-inf, mn},
        {9223372036854774784.0, 9223372036854774784ll},  // the largest double below 2^63
    };
    for (auto [v, want] : cases) EXPECT_EQ(saturate_i64(v), want) << v;
}

struct TextCase {
    double value;
    const char* text;
};

TEST(FormatDuration, Forms) {
    const TextCase cases[] = {
        // not a duration
        {-1.0, "-"},
        {-1e-300, "-"},
        {-1e300, "-"},
        {nan, "-"},
        {inf, "-"},
        {-inf, "-"},
        // milliseconds; the form is chosen before rounding
        {0.0, "0ms"},
        {-0.0, "0ms"},
        {5e-324, "0ms"},
        {0.0004, "0ms"},
        {0.25, "250ms"},
        {0.9996, "1000ms"},
        // seconds with one decimal
        {1.0, "1.0s"},
        {59.94, "59.9s"},
        {59.96, "60.0s"},
        {12.345, "12.3s"},
        // minutes
        {60.0, "1m00.0s"},
        {61.5, "1m01.5s"},
        {600.0, "10m00.0s"},
        {3725.4, "62m05.4s"},
        {119.94, "1m59.9s"},
        // a rest that rounds up to a whole minute carries
        {119.97, "2m00.0s"},
        {3599.96, "60m00.0s"},
        {std::nextafter(120.0, 0.0), "2m00.0s"},
        // no hours form
        {86400.0, "1440m00.0s"},
        // far too large: the minutes saturate and the rest stays a rest
        {1e300, "18446744073709551615m00.0s"},
        {std::numeric_limits<double>::max(), "18446744073709551615m00.0s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_duration(c.value), c.text) << c.value;
        std::string line = "took ";
        append_duration(line, c.value);
        EXPECT_EQ(line, std::string("took ") + c.text) << c.value;
    }
}

// Rounding judges the exact binary value, ties to even, as printf does: halves that are exact in
// binary, and their neighbours, round like it in every form.
TEST(FormatDuration, RoundsLikePrintf) {
    auto printf_text = [](const char* form, double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, form, v);
        return std::string(buf);
    };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values = {0.0125, 1.25, 1.75, 2.25, 59.75, 0.0625, 0.05, 0.15, 0.25};
    for (int i = 0; i < 20000; ++i) values.push_back(unit(rng) * 60.0);
    for (int k = 0; k < 4096; ++k) {
        const double half = k / 64.0;
        values.insert(values.end(), {half, std::nextafter(half, 0.0), std::nextafter(half, 100.0)});
    }
    for (const double v : values) {
        if (v >= 60.0) continue;
        SCOPED_TRACE(testing::Message() << std::hexfloat << v);
        const std::string alone = v < 1.0 ? printf_text("%.0fms", v * 1000.0) : printf_text("%.1fs", v);
        EXPECT_EQ(format_duration(v), alone);
        // The same value as the rest of a minute (60 + v is exact for these halves).
        const std::string rest = printf_text("%04.1f", (60.0 + v) - 60.0);
        const std::string minute = rest == "60.0" ? "2m00.0s" : "1m" + rest + "s";
        EXPECT_EQ(format_duration(60.0 + v), minute);
    }
}

TEST(FormatDuration, HugeFiniteValuesStayShortAndWellFormed) {
    // Past 2^53 seconds the rest is rounding noise; the text must still be minutes and a rest below 60.
    for (double x = 1e15; x < 1e25; x *= 3.7) {
        const std::string s = format_duration(x);
        ASSERT_LE(s.size(), 26u) << x;
        const auto m = s.find('m');
        ASSERT_NE(m, std::string::npos) << s;
        const double rest = std::stod(s.substr(m + 1));
        EXPECT_GE(rest, 0.0) << s;
        EXPECT_LT(rest, 60.0) << s;
        EXPECT_EQ(s.back(), 's');
    }
}

TEST(FormatAge, Thresholds) {
    const TextCase cases[] = {
        {-3.0, "just now"},
        {-1e300, "just now"},
        {-inf, "just now"},
        {0.0, "just now"},
        {4.99, "just now"},
        {5.0, "5s ago"},
        {59.9, "59s ago"},
        {60.0, "1m ago"},
        {3599.0, "59m ago"},
        {3600.0, "1h ago"},
        {86399.0, "23h ago"},
        {86400.0, "1d ago"},
        {2.5 * 86400.0, "2d ago"},
        {1e300, "18446744073709551615d ago"},
        {inf, "18446744073709551615d ago"},
        // NaN passes every "less than" test and truncates to 0
        {nan, "0d ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_age(c.value), c.text) << c.value;
}

TEST(FormatPercent, WholePercent) {
    const TextCase cases[] = {
        {0.5, "50%"}, {0.004, "0%"},  {1.0, "100%"},  {0.126, "13%"}, {2.0, "200%"}, {0.0, "0%"},
        {-0.0, "0%"}, {-0.004, "0%"}, {-0.5, "-50%"}, {nan, "-"},     {inf, "inf%"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_percent(c.value), c.text) << c.value;
}

TEST(FormatPercent, HugeShareIsAllDigits) {
    const std::string s = format_percent(1e300);
    EXPECT_EQ(s.back(), '%');
    EXPECT_EQ(s.substr(0, 2), "10");
    EXPECT_EQ(s.find_first_not_of("0123456789"), s.size() - 1);
}

// One clock for every display: UTC, whatever the local zone.
TEST(TimeOfDay, TruncatesSaturatesAndWraps) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double not_a_number = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double t;
        const char* text;
    } cases[] = {
        {3723.9, "01:02:03"},    {86399.99, "23:59:59"},     {86400, "00:00:00"},
        {-0.5, "00:00:00"},  // truncated toward zero
        {-1, "23:59:59"},    // counts back from the end of the day
        {-86401, "23:59:59"},    {not_a_number, "00:00:00"}, {1e300, "15:30:07"},  // INT64_MAX seconds
        {infinity, "15:30:07"},  {-1e300, "08:29:52"},                             // INT64_MIN seconds
        {-infinity, "08:29:52"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_time_of_day(c.t), c.text) << c.t;
}

}  // namespace
}  // namespace vw
