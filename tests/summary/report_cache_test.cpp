// The kept report: after every step of a sequence of events, clock moves and head-line changes it
// reads as a report built afresh from the state as it then stands.
#include "summary/report_cache.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "state/event_builders.hpp"

namespace vw {
namespace {

using namespace test;

// One step of a sequence: it changes the state and may change the head line's texts.
struct Step {
    // Printed with the sequence's name when a comparison fails, as the only sign of which step
    // broke.
    std::string what;
    // Runs before the report is asked for; head steps leave it empty so that only the texts
    // differ.
    std::function<void(WatchState&)> change;
    std::string suffix;
    bool show_wall_time = true;
};

struct Sequence {
    std::string name;
    std::vector<Step> steps;
};

// Packs several events into one step, so the cache sees them all at once, as when many arrive
// between two frames.
Step events(std::string what, std::vector<Event> list, std::string suffix = "") {
    return Step{std::move(what),
                [list = std::move(list)](WatchState& s) {
                    // The list belongs to the closure and is read through a const reference, so
                    // the stored events are not used up by being applied.
                    for (const Event& e : list) s.apply_event(e);
                },
                std::move(suffix), true};
}

Step clock(double now, std::string suffix = "") {
    return Step{"clock " + std::to_string(now), [now](WatchState& s) { s.set_now(now); }, std::move(suffix), true};
}

Step head(std::string suffix, bool show_wall_time) {
    // The suffix is read for the label and then moved. That is sound because a braced list
    // evaluates its parts from left to right; as ordinary function arguments the order would not
    // be fixed.
    return Step{"head " + suffix, [](WatchState&) {}, std::move(suffix), show_wall_time};
}

const std::vector<Sequence>& sequences() {
    // Each sequence aims at a different reason for a kept report to go stale: changed calls, a
    // clock that moves open runs, new rows or groups, and new head texts. The last one sets the
    // clock to NaN, which is unequal even to itself, so a plain comparison with the previous clock
    // never matches.
    static const std::vector<Sequence> all = {
        {"a call starts, retries, ends",
         {events("start", {call_start("1", 100, "classify")}), clock(101),
          events("attempt", {call_attempt("1", 101.5, 1, 1.5, false)}), clock(103),
          events("end", {call_end("1", 103, {.seconds = 3.0, .ok = true, .attempts = 2})}), clock(110)}},
        {"the clock alone moves an open run's figures",
         {events("run", {agent_start("r", 100, "fixer", "repair"), agent_reply("r", 101, 1, 0.5)}), clock(102),
          clock(105), events("step", {agent_step("r", 106, 1, "edit", "x", 2.0)}), clock(107),
          events("end", {agent_end("r", 108, true, 1)}), clock(200)}},
        {"a new function and a second group between frames",
         {events("first", {call_start("1", 100, "a"), call_end("1", 101, {.seconds = 1.0})}), clock(102),
          events("second", {call_start("2", 102, "b"), call_end("2", 104, {.seconds = 2.0}),
                            agent_start("r", 103, "other", "task")}),
          clock(104), events("failed", {call_start("3", 104, "b"), call_end("3", 105, {.seconds = 1.0, .ok = false})}),
          clock(106)}},
        {"the head line's texts change with nothing else",
         {events("call", {call_start("1", 100, "a"), call_end("1", 101, {.seconds = 1.0})}), head("  ·  so far", true),
          head("  ·  the program exited 0", true), head("", false), clock(150)}},
        {"a clock that is not a number",
         {events("call", {call_start("1", 100, "a")}), clock(std::numeric_limits<double>::quiet_NaN()), clock(101)}},
    };
    return all;
}

// The expected side is always a new build_report from the same state and texts, so no expected
// lines are written out here and a change of the report's layout needs no change in this test.
TEST(ReportCache, ReadsAsAFreshReportAfterEveryStep) {
    for (const Sequence& seq : sequences()) {
        WatchState state(100);
        // One cache serves the whole sequence. Making it inside the step loop would leave nothing
        // kept from one step to the next and so nothing to test.
        ReportCache cache;
        for (const Step& step : seq.steps) {
            step.change(state);
            const ReportLines& kept = cache.report(state, step.suffix, step.show_wall_time);
            EXPECT_EQ(kept, build_report(state, step.suffix, step.show_wall_time)) << seq.name << ": " << step.what;
            // Asked again with nothing changed: the same lines.
            EXPECT_EQ(cache.report(state, step.suffix, step.show_wall_time), kept) << seq.name << ": " << step.what;
        }
    }
}

// Guards against lines of one state being served for another when a cache is copied or cleared.
TEST(ReportCache, ACopyStartsAfreshForItsOwnState) {
    WatchState first(100);
    first.apply_event(call_start("1", 100, "alpha"));
    first.apply_event(call_end("1", 101, {.seconds = 1.0}));
    ReportCache cache;
    (void)cache.report(first, "", true);

    // Another state with as many changes and the same clock: only a fresh cache may serve it.
    WatchState second(100);
    // Same key, times and duration as in the first state; only the name differs. A cache that
    // compared just the number of changes and the clock would answer with "alpha".
    second.apply_event(call_start("1", 100, "beta"));
    second.apply_event(call_end("1", 101, {.seconds = 1.0}));
    ReportCache copy(cache);
    EXPECT_EQ(copy.report(second, "", true), build_report(second, "", true));
    // The original still holds the first state's lines, so it must be cleared before it is asked
    // about the second.
    cache.clear();
    EXPECT_EQ(cache.report(second, "", true), build_report(second, "", true));
}

}  // namespace
}  // namespace vw
