// The figures of the whole run (busy time, model time, the slowest call or run, the calls seen)
// count every call and run ever applied, those compaction took out of the list included: on a
// long run they equal a walk over all its events.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "state/recorded_run.hpp"
#include "state/watch_state.hpp"

namespace vw {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Sums of many values added in another order than the reference's: equal to their last bits.
void expect_close(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-9 * std::abs(want)) << what;
}

void expect_reference(const WatchState& state, const std::vector<Event>& applied, const std::string& where) {
    SCOPED_TRACE(where);
    const test::ReferenceFigures want = test::reference_figures(applied, state.now());
    const BusyTime busy = state.busy_time();
    EXPECT_EQ(bits(busy.union_seconds), bits(want.union_seconds))
        << "union " << busy.union_seconds << " instead of " << want.union_seconds;
    expect_close(busy.sum_seconds, want.sum_seconds, "sum");
    expect_close(state.model_seconds(), want.model_seconds, "model time");
    EXPECT_EQ(state.calls_seen(), want.calls);
    EXPECT_EQ(state.calls().size() + state.dropped_calls(), want.calls);
    std::uint64_t finished = 0;
    for (const FunctionStats& f : state.functions()) finished += f.calls;
    EXPECT_EQ(finished, want.finished_calls);

    const std::optional<Slowest> slow = state.slowest();
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(bits(slow->seconds), bits(want.slowest_seconds));
    if (want.slowest_is_run) {
        ASSERT_NE(slow->run, nullptr);
        EXPECT_EQ(slow->run->key, want.slowest_key);
    } else {
        EXPECT_EQ(slow->run, nullptr);
        EXPECT_EQ(slow->call_key(), want.slowest_key);
        EXPECT_EQ(slow->call_function(), want.slowest_function);
    }
}

TEST(WholeRunFigures, CountEveryCallOfALongRunNotOnlyTheListedOnes) {
    const test::RecordedRun run = test::recorded_run(30000, false);
    WatchState state(run.events.front().t);
    std::vector<Event> applied;
    for (const Event& e : run.events) {
        applied.push_back(e);
        state.apply_event(e);
        state.set_now(e.t);
        if (applied.size() % 7500 == 0) expect_reference(state, applied, std::to_string(applied.size()) + " events");
    }
    // Later: the call left in flight is the longest.
    state.set_now(run.last_time + 30);
    expect_reference(state, applied, "at the end");
    // Most calls are no longer listed.
    EXPECT_GT(state.dropped_calls(), state.calls().size());
}

// A call's attempts fit in its time and a run's replies in its own: the model time is never more
// than the time in calls and runs, however many calls compaction took away.
TEST(WholeRunFigures, ModelTimeFitsInTheTimeInCallsAndRuns) {
    const test::RecordedRun run = test::recorded_run(30000, true, 99);
    WatchState state(run.events.front().t);
    double now = 0;
    std::size_t applied = 0;
    for (const Event& e : run.events) {
        state.apply_event(e);
        now = std::max(now, e.t);
        state.set_now(now);
        if (++applied % 1000 == 0) {
            EXPECT_LE(state.model_seconds(), state.busy_time().sum_seconds) << "after " << applied << " events";
        }
    }
    EXPECT_LE(state.model_seconds(), state.busy_time().sum_seconds);
    EXPECT_GT(state.model_seconds(), 0.8 * state.busy_time().sum_seconds);  // a fair test: most of it is model time
    EXPECT_GT(state.dropped_calls(), 0u);
}

}  // namespace
}  // namespace vw

namespace vw {
namespace {

// The failure texts are counted over the whole run too, a text beyond the limit only as another.
TEST(WholeRunFigures, ErrorAndProblemTextsCountTheCallsNoLongerListed) {
    WatchState state(0);
    const std::size_t calls = compact_calls_above + 500;
    for (std::size_t i = 0; i < calls; ++i) {
        Event e;
        e.key = "1:" + std::to_string(i);
        e.t = static_cast<double>(i + 1);
        e.kind = EventKind::CallStart;
        e.function = "f";
        state.apply_event(e);
        e.kind = EventKind::CallAttempt;
        e.n = 1;
        e.ok = false;
        e.problem = i % 2 == 0 ? "bad reply" : "no reply";
        state.apply_event(e);
        e.kind = EventKind::CallEnd;
        e.attempts = 1;
        e.error = i < text_tally_limit + 10 ? "error " + std::to_string(i) : "timeout";
        state.apply_event(e);
    }
    ASSERT_GT(state.dropped_calls(), 0u);
    const auto& problems = state.problems().groups();
    EXPECT_EQ(problems.at(ProblemKey{"f", ProblemKind::Rejected, "bad reply"}).count, (calls + 1) / 2);
    EXPECT_EQ(problems.at(ProblemKey{"f", ProblemKind::Rejected, "no reply"}).count, calls / 2);
    EXPECT_EQ(state.error_texts().counts().size(), text_tally_limit);
    EXPECT_EQ(state.error_texts().others(), calls - text_tally_limit);
    EXPECT_TRUE(state.error_texts().counts().contains("error 0"));
}

}  // namespace
}  // namespace vw
