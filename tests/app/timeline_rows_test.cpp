// The Timeline's rows: start order over calls and runs, the filters, the calls and runs in flight
// per column and the longest gap.
#include "app/timeline_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "state/event_builders.hpp"
#include "state/recorded_run.hpp"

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

// The state's rows and what it kept of the calls compaction took out, as the screen reads them.
Concurrency whole_lane(const WatchState& s, const ColumnMap& map) {
    return concurrency(TimelineRows(s, std::nullopt, false, {}), map, s.first_time().value_or(s.now()), s.now(),
                       &s.dropped_in_flight());
}

TEST(TimelineLane, CountsTheCallsCompactionTookOutAsAWalkOverEveryEventDoes) {
    const RecordedRun run = recorded_run(30000, true);
    WatchState s(run.events.front().t);
    for (const Event& e : run.events) s.apply_event(e);
    s.set_now(run.last_time);
    ASSERT_GT(s.dropped_calls(), s.calls().size());
    const std::vector<std::pair<double, double>> spans = reference_figures(run.events, s.now()).spans;
    const double first = *s.first_time();
    // In flight over [t0, t1), in seconds, from every span.
    const auto reference = [&](double t0, double t1) {
        double in_flight = 0;
        for (const auto& [start, end] : spans) in_flight += std::max(0.0, std::min(end, t1) - std::max(start, t0));
        return in_flight;
    };
    // Columns of whole seconds from a whole second: exact, as the buckets are.
    const double from = std::floor(first);
    const auto columns = static_cast<std::uint16_t>(std::ceil(s.now() - from) + 2);
    const ColumnMap seconds(TimeWindow{from, static_cast<double>(columns)}, columns);
    const Concurrency lane = whole_lane(s, seconds);
    for (std::uint16_t c = 0; c + 2 < columns; ++c) {
        const double t0 = seconds.time_at(c);
        EXPECT_NEAR(lane.level[c], reference(std::max(t0, first), std::min(t0 + 1, s.now())), 1e-6) << c;
    }
    EXPECT_GT(lane.peak, 10);
    // Columns of a quarter second: where a dropped call's bucket is split, its seconds are spread
    // evenly over it, so four columns add up to the second they share (those wholly known).
    const ColumnMap quarters(TimeWindow{from, static_cast<double>(columns)}, static_cast<std::uint16_t>(4 * columns));
    const Concurrency fine = whole_lane(s, quarters);
    for (std::uint16_t c = 1; seconds.time_at(c + 1) <= s.now(); ++c) {
        double sum = 0;
        for (std::size_t q = 0; q < 4; ++q) sum += fine.level[4u * c + q] / 4;
        EXPECT_NEAR(sum, lane.level[c], 1e-6) << c;
    }
}

TEST(TimelineGaps, TheDroppedCallsCountAsTheListedOnesDo) {
    WatchState s(0);
    call(s, "a", 0, 1);
    call(s, "b", 5, 6);
    s.apply_event(agent_start("r", 2, "fixer", "repair"));
    s.apply_event(agent_end("r", 3, true, 0));
    // Enough calls after them, each overlapping the next, for the oldest to be compacted away.
    for (int i = 0; i < 4100; ++i) call(s, "n" + std::to_string(i), 10 + 0.01 * i, 10.5 + 0.01 * i);
    s.set_now(60);
    ASSERT_EQ(s.find_call("a"), nullptr);
    ASSERT_EQ(s.find_call("b"), nullptr);
    const TimelineRows rows(s, std::nullopt, false, {});
    const auto gap = [&](double from, double to) {
        return longest_gap(rows, TimeWindow{from, to - from}, 0, s.now(), 0, s.dropped_busy());
    };
    // From b's end to the first of the many; then the 8.5 s after the last of them.
    EXPECT_EQ(gap(0, 20), (Gap{6, 4}));
    EXPECT_EQ(gap(0, 60), (Gap{51.49, 60 - 51.49}));
    // Between the dropped calls and the run that is still listed.
    EXPECT_EQ(gap(0, 5.5), (Gap{3, 2}));
    EXPECT_EQ(gap(0.5, 2.5), (Gap{1, 1}));
    // Inside a dropped call: nothing idle.
    EXPECT_EQ(gap(0.2, 0.8), std::nullopt);
}

// The gap by the plain walk: every row and span in start order, each stretch before a start that
// nothing before it covers being idle.
std::optional<Gap> walked_gap(const TimelineRows& rows, double lo, double hi, double now,
                              const std::vector<TimeSpan>& dropped) {
    std::vector<std::pair<double, double>> spans;
    for (const TimelineRow& r : rows.rows()) spans.emplace_back(r.start, r.end_at(now));
    for (const TimeSpan& d : dropped) spans.emplace_back(d.start, d.end);
    std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<Gap> best;
    const auto consider = [&](double start, double end) {
        if (end > start && (!best || end - start > best->seconds)) best = Gap{start, end - start};
    };
    double covered = lo;
    for (const auto& [start, end] : spans) {
        if (covered >= hi || start >= hi) break;
        consider(covered, start);
        covered = std::max(covered, end);
    }
    if (covered < hi) consider(covered, hi);
    return best;
}

TEST(TimelineGaps, TheSameAsAWalkOverEveryRowAndSpan) {
    std::uint64_t seed = 7;
    const auto random = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (int round = 0; round < 200; ++round) {
        WatchState s(0);
        double t = 0;
        // Calls and runs now dense, now sparse, some long enough to cover many after them.
        const int rows = 1 + static_cast<int>(random() * 60);
        for (int i = 0; i < rows; ++i) {
            t += random() < 0.3 ? random() * 20 : random() * 0.5;
            const std::string key = "k" + std::to_string(i);
            const double length = random() < 0.1 ? random() * 60 : random() * 2;
            if (random() < 0.2) {
                s.apply_event(agent_start(key, t, "fixer", "repair"));
                if (random() < 0.9) s.apply_event(agent_end(key, t + length, true, 0));
            } else if (random() < 0.9) {
                call(s, key, t, t + length);
            } else {
                s.apply_event(call_start(key, t, "app.f"));
            }
        }
        const double now = t + random() * 30;
        s.set_now(now);
        std::vector<TimeSpan> dropped;
        for (double d = -5; d < now; d += random() * 40) {
            const double end = d + random() * 25;
            dropped.push_back(TimeSpan{d, end});
            d = end;
        }
        const TimelineRows all(s, std::nullopt, false, {});
        const double lo = random() * now * 0.5;
        const double span = random() * now + 1;
        const std::string what = "round " + std::to_string(round);
        EXPECT_EQ(longest_gap(all, TimeWindow{lo, span}, 0, now, 0, dropped),
                  walked_gap(all, lo, std::min(lo + span, now), now, dropped))
            << what;
        EXPECT_EQ(longest_gap(all, TimeWindow{lo, span}, 0, now),
                  walked_gap(all, lo, std::min(lo + span, now), now, {}))
            << what;
    }
}

}  // namespace
}  // namespace vw
