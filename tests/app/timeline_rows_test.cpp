// The Timeline's rows: start order over calls and runs, the filters, the calls and runs in flight
// per column and the longest gap.
#include "app/timeline_rows.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state/event_builders.hpp"

namespace vw {
namespace {

using namespace vw::test;

void call(WatchState& s, const std::string& key, double from, double to, bool ok = true) {
    s.apply_event(call_start(key, from, "app.f"));
    s.apply_event(call_end(key, to, {.seconds = to - from, .ok = ok}));
}

std::vector<RowKey> keys(const TimelineRows& rows) {
    std::vector<RowKey> out;
    for (const TimelineRow& r : rows.rows()) out.push_back(r.key());
    return out;
}

TEST(TimelineRows, CallsAndRunsInStartOrderThroughTheFilters) {
    WatchState s(0);
    call(s, "c1", 10, 11);
    s.apply_event(agent_start("r1", 10.5, "coder", "fix"));
    call(s, "c2", 10.2, 12, false);
    s.apply_event(call_start("c3", 13, "app.g"));
    s.set_now(20);
    const TimelineRows all(s, std::nullopt, false, {});
    EXPECT_EQ(keys(all),
              (std::vector<RowKey>{RowKey::call("c1"), RowKey::call("c2"), RowKey::run("r1"), RowKey::call("c3")}));
    EXPECT_EQ(all.position(RowKey::run("r1")), 2u);
    EXPECT_EQ(all.position(RowKey::call("gone")), std::nullopt);
    EXPECT_EQ(all.first_from(10.3), 2u);
    // The open ones run to now.
    EXPECT_EQ(all.rows()[3].end_at(20), 20);
    EXPECT_EQ(all.rows()[2].end_at(5), 10.5);

    EXPECT_EQ(keys(TimelineRows(s, std::nullopt, true, {})), (std::vector<RowKey>{RowKey::call("c2")}));
    // A function's calls, and no runs.
    EXPECT_EQ(keys(TimelineRows(s, std::string("app.g"), false, {})), (std::vector<RowKey>{RowKey::call("c3")}));
    EXPECT_EQ(keys(TimelineRows(s, std::nullopt, false, "coder")), (std::vector<RowKey>{RowKey::run("r1")}));
    // With nothing selected, or a selection no longer listed, the newest row is the current one.
    EXPECT_EQ(current_timeline_position(all, std::nullopt), 3u);
    EXPECT_EQ(current_timeline_position(all, RowKey::call("gone")), 3u);
    EXPECT_EQ(current_timeline_position(TimelineRows(), std::nullopt), std::nullopt);
}

TEST(TimelineRows, AroundLeavesOutOnlyRowsThatEndBeforeOrStartAfter) {
    WatchState s(0);
    call(s, "long", 0, 100);
    for (int i = 1; i <= 5; ++i) call(s, "c" + std::to_string(i), 10.0 * i, 10.0 * i + 1);
    const TimelineRows rows(s, std::nullopt, false, {});
    // The long call still runs at 32: it stays in, and so do the calls after it up to 35.
    const auto [first, last] = rows.around(32, 35);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 4u);
    WatchState t(0);
    for (int i = 1; i <= 5; ++i) call(t, "c" + std::to_string(i), 10.0 * i, 10.0 * i + 1);
    const TimelineRows short_rows(t, std::nullopt, false, {});
    EXPECT_EQ(short_rows.around(32, 45), (std::pair<std::size_t, std::size_t>{3, 4}));
    EXPECT_EQ(short_rows.around(30.5, 45), (std::pair<std::size_t, std::size_t>{2, 4}));
}

TEST(TimelineGaps, TheLongestStretchWithNothingInFlightInTheWindow) {
    WatchState s(0);
    call(s, "a", 0, 1);
    call(s, "b", 0.5, 2);
    call(s, "c", 5, 6);
    call(s, "d", 6.5, 7);
    const TimelineRows rows(s, std::nullopt, false, {});
    // From 2 to 5, once "a" and "b" are over.
    EXPECT_EQ(longest_gap(rows, TimeWindow{0, 10}, 0, 7), (Gap{2, 3}));
    // Idle since 7, with the clock at 20: the run has waited 13 s on nothing.
    EXPECT_EQ(longest_gap(rows, TimeWindow{0, 30}, 0, 20), (Gap{7, 13}));
    // Only the part inside the window counts, and only what is known.
    EXPECT_EQ(longest_gap(rows, TimeWindow{3, 4}, 0, 7), (Gap{3, 2}));
    EXPECT_EQ(longest_gap(rows, TimeWindow{0, 10}, 4, 7), (Gap{4, 1}));
    // Gaps shorter than asked for are none.
    EXPECT_EQ(longest_gap(rows, TimeWindow{0, 10}, 0, 7, 3.5), std::nullopt);
    EXPECT_EQ(longest_gap(TimelineRows(), TimeWindow{0, 10}, 0, 7), (Gap{0, 7}));
}

TEST(TimelineLane, CountsWhatWasInFlightPerColumnOverWhatIsKnown) {
    WatchState s(0);
    call(s, "a", 0, 4);
    call(s, "b", 1, 2.5);
    s.apply_event(call_start("open", 3, "app.f"));
    // Ten columns of a second each, known from 0, the clock at 6.
    const Concurrency lane =
        concurrency(TimelineRows(s, std::nullopt, false, {}), ColumnMap(TimeWindow{-1, 10}, 10), 0, 6);
    const std::vector<double> expected = {-1, 1, 2, 1.5, 2, 1, 1, -1, -1, -1};
    ASSERT_EQ(lane.level.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(lane.level[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(lane.peak, 2);
}

}  // namespace
}  // namespace vw
