// The Timeline's window: the round steps of its axis, the window that follows the clock, and zoom
// and pan.
#include "app/timeline_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vw {
namespace {

TEST(TimelineAxis, StepsAreTheSmallestRoundOnesThatLeaveRoomForALabel) {
    struct Case {
        std::string name;
        double span;
        std::uint16_t columns;
        double step;
    };
    const std::vector<Case> cases = {
        {"a 2 s run over 60 columns", 2, 60, 1},
        {"a 2 s run over 10 columns", 2, 10, 5},
        {"a minute over 60 columns", 60, 60, 10},
        {"a 2 h run over 150 columns", 7200, 150, 600},
        {"a 2 h run over 40 columns", 7200, 40, 1800},
        {"a day over 50 columns", 86400, 50, 6 * 3600},
        {"a year takes the largest step", 365 * 86400.0, 50, 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(axis_step(c.span, c.columns), c.step);
    }
}

TEST(TimelineAxis, LabelsStandAtWholeStepsInsideTheWindowWithRoomForTheirText) {
    // 04:59:13.5 to 04:59:23.5 over 100 columns: a label each second, ten columns apart; the
    // last one would run past the edge.
    const double start = 17953.5;
    const std::vector<AxisTick> ticks = axis_ticks(TimeWindow{start, 10}, 100);
    ASSERT_EQ(ticks.size(), 9u);
    EXPECT_EQ(ticks.front(), (AxisTick{17954, 5}));
    EXPECT_EQ(ticks.back(), (AxisTick{17962, 85}));
    EXPECT_TRUE(axis_ticks(TimeWindow{start, 0}, 100).empty());
}

TEST(TimelineWindow, FollowsTheWholeRunWhileItFitsAndThenItsLastPart) {
    // A 2 s run: from its start, with a tenth to spare, to a whole step of its axis.
    EXPECT_EQ(following_window(1000, 1002, 100), (TimeWindow{1000, 3}));
    // Nothing seen yet: a second from now.
    EXPECT_EQ(following_window(1000, 1000, 100), (TimeWindow{1000, 2}));
    // A 2 h run over 100 columns needs more than a minute a column: its last 5000 s.
    EXPECT_EQ(following_window(0, 7200, 100), (TimeWindow{2200, 5000}));
    // Over 150 columns it fits whole.
    EXPECT_EQ(following_window(0, 7200, 150), (TimeWindow{0, 8400}));
}

TEST(TimelineWindow, ZoomKeepsTheAnchorInPlaceAndPanMovesAQuarter) {
    const TimeWindow w{100, 40};
    // The anchor at a quarter of the window stays there.
    EXPECT_EQ(zoomed(w, 110, true, 100), (TimeWindow{105, 20}));
    EXPECT_EQ(zoomed(w, 110, false, 100), (TimeWindow{90, 80}));
    // An anchor outside the window comes to its middle.
    EXPECT_EQ(zoomed(w, 300, true, 100), (TimeWindow{290, 20}));
    // No finer than 1 ms a column, no wider than a week.
    EXPECT_EQ(zoomed(TimeWindow{0, 0.15}, 0, true, 100).span, 0.1);
    EXPECT_EQ(zoomed(TimeWindow{0, widest_span}, 0, false, 100).span, widest_span);
    EXPECT_EQ(panned(w, true), (TimeWindow{110, 40}));
    EXPECT_EQ(panned(w, false), (TimeWindow{90, 40}));
}

TEST(TimelineWindow, BroughtToATimeMovesTheLeastWithAQuarterToSpare) {
    const TimeWindow w{100, 40};
    EXPECT_EQ(brought_to(w, 120), w);
    EXPECT_EQ(brought_to(w, 50), (TimeWindow{40, 40}));
    EXPECT_EQ(brought_to(w, 200), (TimeWindow{170, 40}));
}

TEST(TimelineWindow, ColumnsAndTimesMapBothWays) {
    const ColumnMap map(TimeWindow{100, 10}, 50);
    EXPECT_DOUBLE_EQ(map.seconds_per_column(), 0.2);
    EXPECT_DOUBLE_EQ(map.column_of(101), 5);
    EXPECT_DOUBLE_EQ(map.time_at(25), 105);
    EXPECT_LT(map.column_of(99), 0);
}

}  // namespace
}  // namespace vw
