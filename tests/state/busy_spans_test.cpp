// busy_time() kept up to date as calls and runs change gives, bit for bit, what the definition
// computed from scratch over the records gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "state/busy_spans.hpp"
#include "state/event_builders.hpp"
#include "state/span_union.hpp"
#include "state/watch_state.hpp"

namespace vw {
namespace {

using namespace vw::test;

TimeSpan span_of(const CallRecord& c, double now) {
    const double d = c.outcome ? c.outcome->seconds : now - c.started;
    return {c.started, c.started + d};
}

// The spans of the definition, read from the records as they stand, and those of the calls
// compacted away (`compacted`).
BusyTime from_scratch(const WatchState& s, const std::vector<TimeSpan>& compacted = {}) {
    std::vector<TimeSpan> spans = compacted;
    const double now = s.now();
    for (const CallRecord& c : s.calls()) spans.push_back(span_of(c, now));
    for (const AgentRun& r : s.runs()) spans.push_back({r.started, r.outcome ? r.outcome->ended : now});
    return busy_time_of(std::move(spans));
}

void expect_same(const BusyTime& got, const BusyTime& want, const char* where) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.union_seconds), std::bit_cast<std::uint64_t>(want.union_seconds))
        << where << ": union " << got.union_seconds << " instead of " << want.union_seconds;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.sum_seconds), std::bit_cast<std::uint64_t>(want.sum_seconds))
        << where << ": sum " << got.sum_seconds << " instead of " << want.sum_seconds;
}

// With settled spans the union is still the same double; the sum adds the settled lengths in
// another order, so it may differ in its last bits.
void expect_same_union(const BusyTime& got, const BusyTime& want, const char* where) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.union_seconds), std::bit_cast<std::uint64_t>(want.union_seconds))
        << where << ": union " << got.union_seconds << " instead of " << want.union_seconds;
    if (std::isfinite(want.sum_seconds)) {
        EXPECT_NEAR(got.sum_seconds, want.sum_seconds, 1e-9 * std::max(1.0, std::abs(want.sum_seconds))) << where;
    } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.sum_seconds), std::bit_cast<std::uint64_t>(want.sum_seconds))
            << where << ": sum " << got.sum_seconds << " instead of " << want.sum_seconds;
    }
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
    std::vector<TimeSpan> compacted;  // the spans of the calls compaction took away, which still count
    s.send_compacted_calls_to([&](std::vector<CallRecord>&& calls) {
        for (const CallRecord& c : calls) compacted.push_back(span_of(c, s.now()));
    });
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
            const std::string where = "after event " + std::to_string(i);
            if (compacted.empty()) {
                expect_same(s.busy_time(), from_scratch(s), where.c_str());
            } else {
                expect_same_union(s.busy_time(), from_scratch(s, compacted), where.c_str());
            }
            ++checks;
            next_check = i + (pick(10) == 0 ? 2000 + pick(3000) : 1 + pick(40));
        }
    }
    expect_same_union(s.busy_time(), from_scratch(s, compacted), "at the end");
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
            const std::size_t at =
                open != kept.end() ? static_cast<std::size_t>(open - kept.begin()) : rng() % kept.size();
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

// Segments of a union of spans, by the order they are added in: in order, out of order (waiting
// and merged), overlapping, touching (merged, as the walk merges them) and apart.
TEST(SpanUnion, SegmentsAreTheMergedSpans) {
    struct Case {
        const char* name;
        std::vector<TimeSpan> spans;
        std::vector<std::pair<double, double>> segments;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"in order, apart", {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        {"touching", {{0, 1}, {1, 2}}, {{0, 2}}},
        {"inside the last", {{0, 5}, {1, 2}}, {{0, 5}}},
        {"out of order, apart", {{4, 5}, {0, 1}, {2, 3}}, {{0, 1}, {2, 3}, {4, 5}}},
        {"out of order, bridging", {{0, 1}, {3, 4}, {0.5, 3.5}}, {{0, 4}}},
        {"out of order, before all", {{5, 6}, {7, 8}, {-3, -2}}, {{-3, -2}, {5, 6}, {7, 8}}},
        {"out of order, spanning all", {{5, 6}, {7, 8}, {-3, 9}}, {{-3, 9}}},
        {"zero lengths", {{1, 1}, {1, 1}, {0, 0}}, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SpanUnion u;
        double sum = 0;
        for (const TimeSpan& span : c.spans) {
            ASSERT_TRUE(SpanUnion::fits(span.start, span.end)) << c.name;
            u.add(span.start, span.end);
            sum += span.end - span.start;
        }
        std::vector<std::pair<double, double>> got;
        for (const TimeSpan& seg : u.segments()) got.emplace_back(seg.start, seg.end);
        EXPECT_EQ(got, c.segments) << c.name;
        EXPECT_EQ(u.sum(), sum) << c.name;
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (const TimeSpan& odd :
         std::vector<TimeSpan>{{2, 1}, {0, inf}, {-inf, 0}, {std::nan(""), 1}, {0, std::nan("")}}) {
        EXPECT_FALSE(SpanUnion::fits(odd.start, odd.end)) << odd.start << " " << odd.end;
    }
}

// Spans settled among kept ones, in time order and far back, read after changes so that walks
// resume from saved places: the union stays that of every span, settled or kept; a span that
// cannot be settled (one ending before it starts, or not finite) stays kept and counts as the walk
// counts it.
TEST(BusySpans, SettledSpansCountAsTheyDidWhenKept) {
    std::mt19937_64 rng(2027);
    auto quarter = [&](int n) { return static_cast<double>(rng() % static_cast<std::uint64_t>(n)) / 4; };
    BusySpans set;
    std::vector<BusySpan> kept;
    std::vector<TimeSpan> settled;
    std::size_t unsettled = 0;  // settled, but kept as they are
    double clock = 0;
    const double now = 9000;
    for (int i = 0; i < 6000; ++i) {
        const std::uint64_t what = rng() % 100;
        if (what < 30 && kept.size() > 50) {
            // The oldest spans mostly, as compaction takes them, now and then one further on.
            const std::size_t at = what < 25 ? rng() % 8 : rng() % kept.size();
            const BusySpan span = kept[at];
            if (span.kind != BusySpan::Kind::Closed) continue;
            set.settle(span);
            settled.push_back({span.start, span.end});
            if (!SpanUnion::fits(span.start, span.end)) ++unsettled;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (what < 33 && !kept.empty()) {
            const std::size_t at = rng() % kept.size();
            set.remove(kept[at]);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (what < 36 && !kept.empty()) {
            // An open span ends, so that the walk can save its place past it.
            const auto open = std::find_if(kept.begin(), kept.end(),
                                           [](const BusySpan& sp) { return sp.kind != BusySpan::Kind::Closed; });
            if (open == kept.end()) continue;
            const BusySpan after = BusySpan::closed(open->start, open->start + quarter(40));
            // A hint of where it is, right or wrong: a wrong one is found out.
            std::size_t place = rng() % (kept.size() + 1);
            set.replace(*open, after, place);
            *open = after;
        } else {
            // Mostly in time order; some far back, some ending before they start, some with no end.
            const double start = what < 40 ? quarter(static_cast<int>(clock * 4) + 1) : (clock += quarter(6));
            BusySpan span = BusySpan::closed(start, start + quarter(what < 45 ? 2 : 40));
            if (what == 98) span = BusySpan::closed(start, start - 1);
            if (what == 99) span = BusySpan::closed(start, std::numeric_limits<double>::infinity());
            if (what == 97) span = BusySpan::open_call(start);
            set.add(span);
            kept.push_back(span);
        }
        if (i % 3 != 0) continue;
        std::vector<TimeSpan> plain = settled;
        for (const BusySpan& sp : kept) plain.push_back({sp.start, sp.end_at(now)});
        expect_same_union(set.busy_time(now), busy_time_of(plain), ("after change " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(set.size(), kept.size() + unsettled);
    EXPECT_GT(settled.size(), 500u);
    EXPECT_GT(unsettled, 0u);
}

// A span settled far on in the walk lengthens a segment from long before it: the walk saved
// between the two is of no use any more.
TEST(BusySpans, ASettledSpanThatLengthensAnEarlierSegmentIsCounted) {
    BusySpans set;
    std::vector<TimeSpan> plain;
    for (int k = 0; k < 3000; ++k) {
        const double start = (k % 20) * 0.25;
        set.add(BusySpan::closed(start, start + 0.25));
        plain.push_back({start, start + 0.25});
    }
    const BusySpan early = BusySpan::closed(0, 5);
    const BusySpan late = BusySpan::closed(4.5, 100);
    set.add(early);
    set.add(late);
    plain.push_back({0, 5});
    plain.push_back({4.5, 100});
    expect_same(set.busy_time(200), busy_time_of(plain), "kept");
    set.settle(early);
    expect_same_union(set.busy_time(200), busy_time_of(plain), "the early one settled");
    set.settle(late);
    expect_same_union(set.busy_time(200), busy_time_of(plain), "both settled");
    EXPECT_EQ(set.size(), 3000u);
}

}  // namespace
}  // namespace vw
