// The kept lists of the Calls and Agents screens: after every change of the state or of the
// filters they equal the lists built afresh.
#include "app/view_cache.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/selection_lists.hpp"
#include "state/event_builders.hpp"

namespace vw {
namespace {

struct Step {
    std::string what;
    std::vector<Event> events;
    std::optional<std::string> function_filter;
    bool failures_only = false;
};

TEST(ViewCache, ListsReadAsFreshOnesAfterEveryStep) {
    const std::vector<Step> steps = {
        {"a call starts", {test::call_start("1", 100, "alpha")}, std::nullopt, false},
        {"a second, older one", {test::call_start("2", 99, "beta")}, std::nullopt, false},
        {"the first retries", {test::call_attempt("1", 101, 1, 1.0, false, "bad reply")}, std::nullopt, false},
        {"only failures", {}, std::nullopt, true},
        {"one function", {}, "alpha", false},
        {"another function", {}, "beta", false},
        {"a run starts and the filter goes", {test::agent_start("r1", 102, "fixer", "repair")}, std::nullopt, false},
        {"a second run, then the first ends",
         {test::agent_start("r2", 103, "fixer", "repair"), test::agent_end("r1", 104, false, 0)},
         std::nullopt,
         false},
        {"only failures again", {}, std::nullopt, true},
        {"a denied step", {test::agent_step("r2", 105, 1, "shell", "rm", 0.5, true)}, std::nullopt, true},
    };
    WatchState state(100);
    ViewCache cache;
    for (const Step& step : steps) {
        for (const Event& e : step.events) state.apply_event(e);
        EXPECT_EQ(cache.calls(state, step.function_filter, step.failures_only),
                  visible_calls(state, step.function_filter, step.failures_only))
            << step.what;
        EXPECT_EQ(cache.runs(state, step.failures_only), visible_runs(state, step.failures_only)) << step.what;
    }
}

// The list of every run is kept up to date rather than sorted again: runs starting out of order,
// with equal starts, ending in any order, starting again after they ended, and many at once.
TEST(ViewCache, RunsListReadsAsAFreshOneAsRunsMove) {
    WatchState state(100);
    ViewCache cache;
    std::uint64_t rng = 11;
    const auto next = [&rng](std::uint64_t n) {
        rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
        return (rng >> 33) % n;
    };
    for (int i = 0; i < 600; ++i) {
        const std::string key = "r" + std::to_string(next(120));
        const double t = 100 + static_cast<double>(next(50));  // equal starts are common
        switch (next(4)) {
            case 0: state.apply_event(test::agent_start(key, t, "fixer", "repair")); break;
            case 1: state.apply_event(test::agent_step(key, t, 1, "read", "a", 0.5)); break;
            default: state.apply_event(test::agent_end(key, t, next(2) == 0, 1)); break;
        }
        // Now and then some changes come between two frames, once more than are re-placed one by one.
        if ((i % 97 > 60 && i % 97 < 96) || (i >= 200 && i < 560)) continue;
        ASSERT_EQ(cache.runs(state, false), visible_runs(state, false)) << "after change " << i;
    }
}

// Moved or assigned by a move, a cache starts afresh, for whatever state it is asked about next.
TEST(ViewCache, AMovedCacheStartsAfreshForItsOwnState) {
    WatchState first(100);
    first.apply_event(test::call_start("1", 100, "alpha"));
    WatchState second(100);
    second.apply_event(test::call_start("9", 100, "beta"));
    const std::vector<const CallRecord*> want = visible_calls(second, std::nullopt, false);

    ViewCache cache;
    (void)cache.calls(first, std::nullopt, false);
    ViewCache moved(std::move(cache));
    EXPECT_EQ(moved.calls(second, std::nullopt, false), want);

    ViewCache assigned;
    (void)assigned.calls(first, std::nullopt, false);
    ViewCache other;
    (void)other.calls(first, std::nullopt, false);
    assigned = std::move(other);
    EXPECT_EQ(assigned.calls(second, std::nullopt, false), want);
}

// The Timeline's rows with no filter are kept up to date in place: after every step they equal
// the rows made afresh, whether the step appended, changed rows in place, brought a row that
// starts before the last, moved a start, or compacted calls away; the filtered rows too.
TEST(ViewCache, TimelineRowsReadAsFreshOnesAfterEveryStep) {
    struct TimelineStep {
        std::string what;
        std::function<void(WatchState&)> apply;
        std::optional<std::string> function_filter;
        bool failures_only = false;
    };
    const auto events = [](std::vector<Event> list) {
        return [list](WatchState& s) {
            for (const Event& e : list) s.apply_event(e);
        };
    };
    const std::vector<TimelineStep> steps = {
        {"calls and runs start in order",
         events({test::call_start("c1", 10, "app.f"), test::agent_start("r1", 11, "fixer", "repair"),
                 test::call_start("c2", 12, "app.g")}),
         std::nullopt, false},
        {"a call ends, another stays in flight", events({test::call_end("c1", 13, {.seconds = 3})}), std::nullopt,
         false},
        {"a run steps and ends",
         events({test::agent_step("r1", 14, 1, "shell", "ls", 0.5, false), test::agent_end("r1", 20, true, 1)}),
         std::nullopt, false},
        {"a call and a run start together",
         events({test::call_start("c3", 21, "app.f"), test::agent_start("r2", 21, "fixer", "repair")}), std::nullopt,
         false},
        {"a call starts before the last row", events({test::call_start("c4", 5, "app.f")}), std::nullopt, false},
        {"a finished run starts again later", events({test::agent_start("r1", 30, "fixer", "repair")}), std::nullopt,
         false},
        {"a finished call starts again later", events({test::call_start("c1", 31, "app.f")}), std::nullopt, false},
        {"a finished call ends again, longer", events({test::call_end("c1", 40, {.seconds = 9, .ok = false})}),
         std::nullopt, false},
        {"a call ends before it starts", events({test::call_end("c9", 41, {.seconds = 2})}), std::nullopt, false},
        {"and then starts earlier", events({test::call_start("c9", 35, "app.g")}), std::nullopt, false},
        {"one function", {}, "app.f", false},
        {"only failures", {}, std::nullopt, true},
        {"compaction takes finished calls out",
         [](WatchState& s) {
             for (int i = 0; i < 4100; ++i) test::finished_call(s, "k" + std::to_string(i), 50 + i, "app.h", 0.5);
         },
         std::nullopt, false},
        {"after it, new calls and runs",
         events({test::call_start("c10", 5000, "app.f"), test::agent_start("r3", 5001, "fixer", "repair"),
                 test::call_end("c2", 5002, {.seconds = 4990})}),
         std::nullopt, false},
        {"the filter again", {}, "app.f", false},
    };
    WatchState state(100);
    ViewCache cache;
    const auto same_rows = [](const TimelineRows& kept, const TimelineRows& fresh, const std::string& what) {
        ASSERT_EQ(kept.size(), fresh.size()) << what;
        EXPECT_EQ(kept.calls(), fresh.calls()) << what;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const TimelineRow& a = kept.rows()[i];
            const TimelineRow& b = fresh.rows()[i];
            EXPECT_TRUE(a.start == b.start && a.end == b.end && a.open == b.open && a.call == b.call && a.run == b.run)
                << what << ", row " << i;
            // The latest end up to each row, through the rows a window around its ends holds.
            EXPECT_EQ(kept.around(b.end, b.end + 1), fresh.around(b.end, b.end + 1)) << what << ", row " << i;
            EXPECT_EQ(kept.next_break_after(i), fresh.next_break_after(i)) << what << ", row " << i;
        }
    };
    for (const TimelineStep& step : steps) {
        if (step.apply) step.apply(state);
        same_rows(cache.all_timeline(state), TimelineRows(state, std::nullopt, false, {}), step.what);
        same_rows(cache.timeline(state, step.function_filter, step.failures_only),
                  TimelineRows(state, step.function_filter, step.failures_only, {}), step.what);
    }
    EXPECT_GT(state.dropped_calls(), 0u);
}

}  // namespace
}  // namespace vw
