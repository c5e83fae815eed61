// The kept lists of the Calls and Agents screens: after every change of the state or of the
// filters they equal the lists built afresh.
#include "app/view_cache.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vw
