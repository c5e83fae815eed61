// The figures the watch state keeps as events arrive (tool tallies, run groups, the slowest call
// or run, the model time, models, open calls and runs) equal, bit for bit, what a walk over every
// record gives, after each event of a varied run.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/event_builders.hpp"
#include "state/watch_state.hpp"

namespace vw {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

void expect_tools_fresh(const WatchState& state) {
    struct Tool {
        std::uint64_t count = 0;
        double total = 0;
        double longest = 0;
    };
    std::map<std::string, Tool> fresh;
    for (const AgentRun& run : state.runs()) {
        if (run.model_rounds == 0) continue;
        for (const StepRecord& step : run.steps) {
            if (step.tool == "reply" || step.tool == "finish") continue;
            Tool& t = fresh[step.tool];
            ++t.count;
            t.total += step.seconds;
            if (step.seconds > t.longest) t.longest = step.seconds;
        }
    }
    const auto& kept = state.tool_tallies().tools();
    ASSERT_EQ(kept.size(), fresh.size());
    for (const auto& [name, t] : fresh) {
        const auto it = kept.find(name);
        ASSERT_NE(it, kept.end()) << name;
        EXPECT_EQ(it->second.count, t.count) << name;
        EXPECT_EQ(bits(it->second.total()), bits(t.total)) << name;
        EXPECT_EQ(bits(it->second.longest), bits(t.longest)) << name;
    }
}

void expect_groups_fresh(const WatchState& state) {
    const double now = state.now();
    std::map<std::string, std::vector<const AgentRun*>> fresh;
    for (const AgentRun& run : state.runs()) fresh[group_text(run)].push_back(&run);
    const auto& kept = state.run_groups().groups();
    ASSERT_EQ(kept.size(), fresh.size());
    for (const auto& [text, runs] : fresh) {
        const auto it = kept.find(text);
        ASSERT_NE(it, kept.end()) << text;
        const RunGroup& g = it->second;
        std::uint64_t steps = 0;
        std::uint64_t failed = 0;
        std::uint64_t untimed = 0;
        double total = 0;
        double longest = 0;
        double model = 0;
        double tools = 0;
        for (const AgentRun* run : runs) {
            steps += run->outcome ? run->outcome->steps : run->steps.size();
            if (run->outcome && !run->outcome->ok) ++failed;
            if (run->model_rounds == 0) ++untimed;
            const double d = run_duration(*run, now);
            total += d;
            if (d > longest) longest = d;
            model += run->model_seconds;
            tools += run->tool_seconds;
        }
        EXPECT_EQ(g.runs.size(), runs.size()) << text;
        EXPECT_EQ(g.runs.begin()->second, runs.front()) << text;
        EXPECT_EQ(g.steps, steps) << text;
        EXPECT_EQ(g.failed, failed) << text;
        EXPECT_EQ(g.untimed, untimed) << text;
        EXPECT_EQ(bits(g.total(now)), bits(total)) << text;
        EXPECT_EQ(bits(g.longest(now)), bits(longest)) << text;
        EXPECT_EQ(bits(g.model_seconds.sum(now)), bits(model)) << text;
        EXPECT_EQ(bits(g.tool_seconds.sum(now)), bits(tools)) << text;
    }
}

// `compacted`: the calls compaction took out of the list, which still count, in their place
// among the calls by order of creation.
void expect_slowest_fresh(const WatchState& state, const std::vector<CallRecord>& compacted = {}) {
    const double now = state.now();
    std::vector<const CallRecord*> every;
    for (const CallRecord& call : compacted) every.push_back(&call);
    for (const CallRecord& call : state.calls()) every.push_back(&call);
    std::sort(every.begin(), every.end(), [](const CallRecord* a, const CallRecord* b) { return a->order < b->order; });
    const CallRecord* slow_call = nullptr;
    const AgentRun* slow_run = nullptr;
    double slowest = 0;
    bool found = false;
    const auto better = [&](double d) { return !found || d >= slowest || std::isnan(slowest); };
    for (const CallRecord* call : every) {
        const double d = call->outcome ? call->outcome->seconds : now - call->started;
        if (better(d)) {
            slow_call = call;
            slow_run = nullptr;
            slowest = d;
            found = true;
        }
    }
    for (const AgentRun& run : state.runs()) {
        const double d = run_duration(run, now);
        if (better(d)) {
            slow_call = nullptr;
            slow_run = &run;
            slowest = d;
            found = true;
        }
    }
    const std::optional<Slowest> kept = state.slowest();
    ASSERT_EQ(kept.has_value(), found);
    if (!found) return;
    EXPECT_EQ(kept->run, slow_run);
    EXPECT_EQ(bits(kept->seconds), bits(slowest));
    if (slow_call == nullptr) return;
    const bool listed = state.find_call(slow_call->key) == slow_call;
    EXPECT_EQ(kept->call, listed ? slow_call : nullptr);
    EXPECT_EQ(kept->compacted != nullptr, !listed);
    EXPECT_EQ(kept->call_key(), slow_call->key);
    EXPECT_EQ(kept->call_function(), slow_call->function);
}

void expect_rest_fresh(const WatchState& state) {
    double model = 0;
    for (const FunctionStats& f : state.functions()) model += f.model_seconds;
    for (const AgentRun& run : state.runs()) {
        if (run.model_rounds != 0) model += run.model_seconds;
    }
    EXPECT_EQ(bits(state.model_seconds()), bits(model));

    std::set<std::pair<std::string, std::string>> models;
    OpenCalls in_flight;
    for (const CallRecord& call : state.calls()) {
        if (!call.backend.empty()) models.emplace(call.backend, call.model);
        if (call.in_flight()) in_flight.add(call.order, &call);
    }
    std::set<std::pair<std::string, std::string>> kept_models;
    for (const auto& [pair, count] : state.models()) kept_models.insert(pair);
    EXPECT_EQ(kept_models, models);
    EXPECT_EQ(state.calls_in_flight(), in_flight);

    OpenRuns running;
    for (const AgentRun& run : state.runs()) {
        if (run.running()) running.add(run.order, &run);
    }
    EXPECT_EQ(state.running_runs(), running);
}

void expect_kept_fresh(const WatchState& state, const std::string& where,
                       const std::vector<CallRecord>& compacted = {}) {
    SCOPED_TRACE(where);
    expect_tools_fresh(state);
    expect_groups_fresh(state);
    expect_slowest_fresh(state, compacted);
    expect_rest_fresh(state);
}

// Applies the events one by one to a state at `now`, whose clock is held there, and checks the
// kept figures after each.
void expect_kept_fresh_after_each(const std::vector<Event>& events, double now) {
    WatchState state(now);
    for (std::size_t i = 0; i < events.size(); ++i) {
        state.apply_event(events[i]);
        state.set_now(now);
        expect_kept_fresh(state, "after event " + std::to_string(i));
    }
}

TEST(KeptFigures, EqualAFreshWalkAfterEveryEvent) {
    using namespace test;
    const std::vector<Event> events = {
        call_start("c1", 100, "alpha"),
        call_start("c2", 100.5, "beta"),
        call_attempt("c2", 101, 1, 0.3, false, "bad reply"),  // a retry
        call_attempt("c2", 101.7, 2, 0.7, true),
        call_end("c2", 101.7, {.seconds = 1.2, .attempts = 2}),  // ends before c1
        call_start("c3", 102, "alpha"),
        call_end("c3", 102.001, {.seconds = 0.001, .cached = true}),  // a cache hit
        agent_reply("r0", 102.5, 1, 0.2),                             // a run with no start yet
        agent_step("r0", 102.6, 1, "read", "a.txt", 0.1),
        agent_start("r1", 103, "fixer", "app.<locals>.repair"),
        agent_step("r1", 103.5, 1, "read", "a.txt", 0.4),  // before any model round
        agent_reply("r1", 104, 1, 0.5),                    // now timed: the read counts
        agent_tool("r1", 104.1, "edit", "a.txt"),
        agent_step("r1", 104.6, 2, "edit", "a.txt", 0.5),
        agent_start("r2", 104.2, "fixer", "app.<locals>.repair"),
        agent_reply("r2", 104.4, 1, 0.3),
        agent_step("r2", 104.9, 1, "shell", "rm -rf", 0.2, true),  // denied
        agent_step("r1", 105, 3, "reply", "", 0.1),                // the model's own: no tool
        agent_start("r0", 102.4, "helper", "tidy"),                // r0 changes group
        call_end("c1", 105.5, {.seconds = 5.5, .ok = false, .error = "boom"}),
        agent_end("r1", 106, true, 3, "done"),
        agent_step("r2", 106.2, 2, "read", "b.txt", 0.4),
        agent_end("r2", 107, false, 2, std::nullopt, "refused"),
        agent_end("r0", 107.5, true, 1),
        agent_start("r3", 108, "fixer", "app.<locals>.repair"),  // left running
        agent_reply("r3", 108.2, 1, 0.1),
        agent_start("r1", 103.2, "fixer", "app.<locals>.repair"),  // a late start of an ended run
        agent_end("r2", 109, true, 2),                             // a second end
        call_start("c4", 109.5, "gamma"),                          // left in flight
        call_start("c5", 106, "alpha"),
        call_end("c5", 110, {.seconds = 4.0}),
    };
    WatchState state(100);
    for (std::size_t i = 0; i < events.size(); ++i) {
        state.apply_event(events[i]);
        state.set_now(std::max(state.now(), events[i].t) + 0.25);
        expect_kept_fresh(state, "after event " + std::to_string(i));
    }
}

// Calls and runs, ended or open, all taking 5 seconds at the clock: the last in the walk wins.
TEST(KeptFigures, TheSlowestAmongEqualsIsTheLastInTheWalk) {
    using namespace test;
    const std::vector<Event> events = {
        call_start("b", 10, "beta"),            // open, first in the walk
        call_start("a", 10.5, "alpha"),         //
        call_end("a", 15.5, {.seconds = 5.0}),  // ended, after b
        agent_start("r", 10, "fixer", "task"),  // open, after every call
        agent_end("r", 15, true, 0),            // ended
        call_start("c", 10, "gamma"),           // open, a call: still before the run
        agent_start("q", 11, "fixer", "task"),  // ended at once, 4 seconds
        agent_end("q", 15, true, 0),            //
    };
    expect_kept_fresh_after_each(events, 15);
}

// The slowest ended call or run ends again shorter, or with a time that is no number, or a late
// start makes it shorter: the next longest takes its place.
TEST(KeptFigures, TheSlowestGivesWayWhenItBecomesShorter) {
    using namespace test;
    const double nan = std::nan("");
    const std::vector<Event> events = {
        call_start("a", 10, "alpha"),          call_end("a", 15, {.seconds = 5.0}), call_start("b", 10, "beta"),
        call_end("b", 13, {.seconds = 3.0}),   call_end("a", 16, {.seconds = 1.0}),  // a again, shorter: b
        call_end("b", 16, {.seconds = nan}),                                         // b's time no number: a
        call_end("b", 17, {.seconds = -0.0}),                                        // b again, at -0: still a
        call_end("a", 17, {.seconds = 0.0}),  // a at +0, a tie with b at -0: b, later in the walk
        agent_start("r", 10, "fixer", "task"), agent_end("r", 16, true, 0),  // 6 seconds
        agent_start("q", 10, "fixer", "task"), agent_end("q", 14, true, 0),  // 4 seconds
        agent_start("r", 15, "fixer", "task"),                               // r starts late: 1 second, so q
        agent_end("q", nan, true, 0),                                        // q's time no number: r
        agent_end("r", 10, true, 0),  // r ends before its start, at -5 seconds: b again
    };
    expect_kept_fresh_after_each(events, 20);
}

TEST(KeptFigures, EqualAFreshWalkAcrossCompactionAndTies) {
    using namespace test;
    WatchState state(0);
    std::uint64_t rng = 7;
    const auto next = [&rng](std::uint64_t n) {
        rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
        return (rng >> 33) % n;
    };
    double t = 1;
    std::vector<CallRecord> compacted;
    state.send_compacted_calls_to([&](std::vector<CallRecord>&& calls) {
        for (CallRecord& call : calls) compacted.push_back(std::move(call));
    });
    // Enough calls for compaction to take the oldest away; durations from a few values, so that
    // ties between calls and runs are common.
    for (int i = 0; i < 5200; ++i) {
        const std::string key = std::to_string(i);
        t += 0.5;
        if (i % 40 == 0) {
            const std::string run = "r" + key;
            state.apply_event(agent_start(run, t, i % 80 == 0 ? "fixer" : "helper", "task"));
            state.apply_event(agent_reply(run, t + 0.5, 1, 0.25 * static_cast<double>(next(4))));
            state.apply_event(agent_step(run, t + 1, 1, next(2) == 0 ? "read" : "edit", "x", 0.5, next(5) == 0));
            if (next(3) != 0) state.apply_event(agent_end(run, t + static_cast<double>(next(4)), next(4) != 0, 1));
        }
        state.apply_event(call_start(key, t, next(2) == 0 ? "alpha" : "beta"));
        if (next(10) != 0) {
            state.apply_event(call_end(key, t + 1, {.seconds = static_cast<double>(next(5)), .cached = next(7) == 0}));
        }
        state.set_now(t + 2);
        if (i % 250 == 0 || i > 5150) expect_kept_fresh(state, "after call " + key, compacted);
    }
    EXPECT_GT(state.dropped_calls(), 0u);
}

}  // namespace
}  // namespace vw
