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

TEST(ViewCache, ACopyStartsAfreshForItsOwnState) {
    WatchState first(100);
    first.apply_event(test::call_start("1", 100, "alpha"));
    ViewCache cache;
    (void)cache.calls(first, std::nullopt, false);
    WatchState second(100);
    second.apply_event(test::call_start("9", 100, "beta"));
    ViewCache copy(cache);
    EXPECT_EQ(copy.calls(second, std::nullopt, false), visible_calls(second, std::nullopt, false));
}

}  // namespace
}  // namespace vw
