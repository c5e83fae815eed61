// busy_time() kept up to date as calls and runs change gives, bit for bit, what the definition
// computed from scratch over the records gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "state/busy_spans.hpp"
#include "state/event_builders.hpp"
#include "state/watch_state.hpp"

namespace vw {
namespace {

using namespace vw::test;

// The spans of the definition, read from the records as they stand.
BusyTime from_scratch(const WatchState& s) {
    std::vector<TimeSpan> spans;
    const double now = s.now();
    for (const CallRecord& c : s.calls()) {
        const double d = c.outcome ? c.outcome->seconds : now - c.started;
        spans.push_back({c.started, c.started + d});
    }
    for (const AgentRun& r : s.runs()) spans.push_back({r.started, r.outcome ? r.outcome->ended : now});
    return busy_time_of(std::move(spans));
}

void expect_same(const BusyTime& got, const BusyTime& want, const char* where) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.union_seconds), std::bit_cast<std::uint64_t>(want.union_seconds))
        << where << ": union " << got.union_seconds << " instead of " << want.union_seconds;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.sum_seconds), std::bit_cast<std::uint64_t>(want.sum_seconds))
        << where << ": sum " << got.sum_seconds << " instead of " << want.sum_seconds;
}

// A random mix: calls and runs that start, restart, end and end again, mostly in time order as a
// live program sends them and partly out of order, with many equal starts and ends (a coarse
// grid), some odd values off the grid, spans that end before they start, and enough calls that
// compaction removes finished ones. It is read at short and at long intervals, so that changes
// are folded in both when read and when they pile up.
TEST(BusySpans, IncrementalEqualsFromScratch) {
    std::mt19937_64 rng(20250301);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // Quarter seconds, mostly; now and then a value that rounds differently in every sum.
    auto grid = [&](double t) { return pick(8) == 0 ? t : std::floor(t * 4) / 4; };
    double clock = 0;
    auto stamp = [&] {
        if (pick(10) < 7) return grid(clock += uniform(0, 0.2));
        return grid(uniform(-5, clock + 5));
    };

    WatchState s(0.0);
    int checks = 0;
    int next_check = 1;
    for (int i = 0; i < 40000; ++i) {
        const std::string call = "1:" + std::to_string(pick(6000));
        const std::string run = "2:" + std::to_string(pick(3000));
        const double t = stamp();
        switch (pick(12)) {
            case 0:
            case 1:
            case 2: s.apply_event(call_start(call, t, "f")); break;
            case 3: s.apply_event(call_attempt(call, t, 1, 0.5, false)); break;
            case 4:
            case 5:
            case 6:
            case 7:
                s.apply_event(call_end(call, t, {.seconds = grid(pick(20) == 0 ? -uniform(0, 3) : uniform(0, 30))}));
                break;
            case 8: s.apply_event(agent_start(run, t, "bot", "task")); break;
            case 9: s.apply_event(agent_step(run, t, 1, "read", "x", 0.25)); break;
            case 10: s.apply_event(agent_end(run, t, pick(2) == 0, 1)); break;  // may end before it started
            case 11: s.set_now(grid(clock + uniform(-20, 20))); break;
        }
        if (i == next_check) {
            expect_same(s.busy_time(), from_scratch(s), ("after event " + std::to_string(i)).c_str());
            ++checks;
            next_check = i + (pick(10) == 0 ? 2000 + pick(3000) : 1 + pick(40));
        }
    }
    expect_same(s.busy_time(), from_scratch(s), "at the end");
    // The mix did reach compaction, calls in flight and running runs.
    EXPECT_GT(s.dropped_calls(), 0u);
    EXPECT_TRUE(std::any_of(s.calls().begin(), s.calls().end(), [](const CallRecord& c) { return c.in_flight(); }));
    EXPECT_TRUE(std::any_of(s.runs().begin(), s.runs().end(), [](const AgentRun& r) { return r.running(); }));
    EXPECT_GT(checks, 100);
}

// Many changes in no particular order and no read in between, as in plain mode: they are folded
// in as they pile up, and nothing is lost or counted twice.
TEST(BusySpans, ChangesThatPileUpUnreadAreKept) {
    std::mt19937_64 rng(7);
    auto quarter = [&](int n) { return static_cast<double>(rng() % static_cast<std::uint64_t>(n)) / 4; };
    BusySpans set;
    std::vector<BusySpan> kept;
    for (int i = 0; i < 20000; ++i) {
        if (!kept.empty() && rng() % 3 == 0) {
            const std::size_t at = rng() % kept.size();
            set.remove(kept[at]);
            kept[at] = kept.back();
            kept.pop_back();
        } else {
            const double start = quarter(4000);
            const BusySpan span =
                rng() % 10 == 0 ? BusySpan::open_call(start) : BusySpan::closed(start, start + quarter(100));
            set.add(span);
            kept.push_back(span);
        }
    }
    const double now = 600;
    std::vector<TimeSpan> plain;
    for (const BusySpan& s : kept) plain.push_back({s.start, s.end_at(now)});
    expect_same(set.busy_time(now), busy_time_of(plain), "after 20000 changes");
    EXPECT_EQ(set.size(), kept.size());
}

// Spans that start together: an open call and an open run among closed spans of the same start,
// with ends below, at and beyond now, and a span that ends before it starts.
TEST(BusySpans, OpenSpansAmongClosedOnesOfTheSameStart) {
    BusySpans set;
    std::vector<TimeSpan> plain;
    const double now = 7.0;
    for (double end : {3.0, 9.0, 7.0, 1.0, -2.0}) {
        set.add(BusySpan::closed(2.0, end));
        plain.push_back({2.0, end});
    }
    set.add(BusySpan::open_call(2.0));
    set.add(BusySpan::open_run(2.0));
    set.add(BusySpan::open_run(8.5));  // starts after now
    plain.push_back({2.0, 2.0 + (now - 2.0)});
    plain.push_back({2.0, now});
    plain.push_back({8.5, now});
    expect_same(set.busy_time(now), busy_time_of(plain), "together");

    set.remove(BusySpan::closed(2.0, 9.0));
    set.remove(BusySpan::open_run(2.0));
    plain.erase(plain.begin() + 1);
    plain.erase(plain.begin() + 5);
    expect_same(set.busy_time(now), busy_time_of(plain), "after removals");
    EXPECT_EQ(set.size(), plain.size());
}

// A long run of closed spans in time order, read after every change, so that the walk resumes
// from saved places: now and then a change lands far back (a span removed or added among the
// oldest, an open span there, an old one replaced), or among the newest, with equal starts.
TEST(BusySpans, ResumedWalksEqualAFreshOneWhereverAChangeLands) {
    std::mt19937_64 rng(99);
    auto quarter = [&](int n) { return static_cast<double>(rng() % static_cast<std::uint64_t>(n)) / 4; };
    BusySpans set;
    std::vector<BusySpan> kept;
    double clock = 0;
    const double now = 5000;
    for (int i = 0; i < 4000; ++i) {
        const std::uint64_t what = rng() % 100;
        if (what < 3 && !kept.empty()) {
            const std::size_t at = rng() % std::min<std::size_t>(kept.size(), 2000);
            set.remove(kept[at]);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (what < 6 && !kept.empty()) {
            // An open span, if any, ends; else any span changes its end.
            const auto open = std::find_if(kept.begin(), kept.end(),
                                           [](const BusySpan& sp) { return sp.kind != BusySpan::Kind::Closed; });
            const std::size_t at = open != kept.end() ? static_cast<std::size_t>(open - kept.begin()) : rng() % kept.size();
            const BusySpan after = BusySpan::closed(kept[at].start, kept[at].start + quarter(40));
            set.replace(kept[at], after);
            kept[at] = after;
        } else {
            const double start = what < 9 ? quarter(static_cast<int>(clock * 4) + 1) : (clock += quarter(3));
            const BusySpan span = what == 9 ? BusySpan::open_call(start) : BusySpan::closed(start, start + quarter(30));
            set.add(span);
            kept.push_back(span);
        }
        // Every change far back is checked; of the others, one in five.
        if (what >= 9 && i % 5 != 0) {
            (void)set.busy_time(now);
            continue;
        }
        std::vector<TimeSpan> plain;
        for (const BusySpan& sp : kept) plain.push_back({sp.start, sp.end_at(now)});
        expect_same(set.busy_time(now), busy_time_of(plain), ("after change " + std::to_string(i)).c_str());
    }
}

}  // namespace
}  // namespace vw
