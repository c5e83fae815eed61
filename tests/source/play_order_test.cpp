// Play order: by time in the total order of doubles, equal times by place, for short lists and
// for the long ones sorted by the times' bits.
#include "source/play_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "text/total_order.hpp"

namespace vw {
namespace {

// What play order is, written out plainly: a stable sort of lines in file order.
std::vector<std::uint64_t> expected_order(std::vector<RecordingLine> lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const RecordingLine& a, const RecordingLine& b) {
        return total_order_key(a.t) < total_order_key(b.t);
    });
    std::vector<std::uint64_t> offsets;
    for (const RecordingLine& line : lines) offsets.push_back(line.offset);
    return offsets;
}

std::vector<std::uint64_t> offsets_of(const std::vector<RecordingLine>& lines) {
    std::vector<std::uint64_t> offsets;
    for (const RecordingLine& line : lines) offsets.push_back(line.offset);
    return offsets;
}

// `count` lines in file order, their times drawn from `times` or, where `spread` is set, near
// the one before (a recording's usual slight disorder).
std::vector<RecordingLine> lines_of(std::size_t count, const std::vector<double>& times, double spread) {
    std::mt19937_64 random(count);
    std::vector<RecordingLine> lines;
    double t = 1700000000.0;
    for (std::size_t i = 0; i < count; ++i) {
        double time = 0;
        if (spread > 0) {
            t += 0.01;
            time = t + std::uniform_real_distribution<double>(0, spread)(random);
        } else {
            time = times[random() % times.size()];
        }
        lines.push_back(RecordingLine{i * 100, 99, time});
    }
    return lines;
}

TEST(PlayOrder, SortsByTimeThenPlace) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every kind of double a time can be, each many times over, so that equal times abound.
    const std::vector<double> odd = {nan, -nan, inf,   -inf,   0.0,          -0.0,          5e-324, -5e-324,
                                     1.0, -1.0, 1e300, -1e300, 1700000000.5, 1700000000.25, 2.0,    3.0};
    const struct {
        const char* what;
        std::vector<RecordingLine> lines;
    } cases[] = {
        {"short, odd times", lines_of(1000, odd, 0)},
        {"long, odd times", lines_of(50000, odd, 0)},
        {"long, nearly in order", lines_of(50000, {}, 3.0)},
        {"long, in order", lines_of(50000, {}, 0.001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RecordingLine> lines = c.lines;
        sort_for_play(lines);
        EXPECT_EQ(offsets_of(lines), expected_order(c.lines));
    }
}

TEST(PlayOrder, MergesTwoRunsInPlayOrder) {
    // Two parts of a file, each in play order, that overlap in time.
    const std::vector<RecordingLine> all = lines_of(20000, {}, 30.0);
    std::vector<RecordingLine> first(all.begin(), all.begin() + 12000);
    std::vector<RecordingLine> second(all.begin() + 12000, all.end());
    sort_for_play(first);
    sort_for_play(second);
    std::vector<RecordingLine> lines = first;
    lines.insert(lines.end(), second.begin(), second.end());
    merge_for_play(lines, first.size());
    EXPECT_EQ(offsets_of(lines), expected_order(all));
}

}  // namespace
}  // namespace vw
