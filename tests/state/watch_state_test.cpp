/*
 * Feeds hand-built events into a WatchState and checks what it derives from them: call records,
 * statistics per function, the feed, call ends per second and busy time, and how old finished
 * calls are removed. Events go in through apply_event and the results are read back through
 * accessors. Event times and the state's own now are separate: events move the first and last
 * time, while set_now moves now, which decides how long open calls and runs have lasted. The order
 * of events matters, because whichever event names a call's key first creates its record.
 */
#include "state/watch_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "state/event_builders.hpp"

namespace vw {
namespace {

using test::call_attempt;
using test::call_end;
using test::call_start;
using test::EndFields;

// Event times are plain doubles that can hold infinities and NaN, so the tests feed these in on
// purpose.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Activity is keyed by 64-bit seconds, and times beyond that range are expected to land on these
// two ends.
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// Gives each numbered call its own key, so a test can work out the key of call i again when it
// looks the record up.
std::string key_of(int i) { return "1:" + std::to_string(i); }

// ---- clock ----------------------------------------------------------------------------------

TEST(WatchStateClock, OnlyPositiveTimesMoveFirstAndLastTime) {
    struct Case {
        std::vector<double> times;
        std::optional<double> first;
        double last;
    };
    // First and last are the smallest and largest positive times, not the first and last to
    // arrive: 10, 4, 7 gives 4 and 10. Zero, negative times and NaN are passed over, but infinity
    // is positive and counts.
    const Case cases[] = {
        {{}, std::nullopt, 0.0},       {{0.0, -5.0, nan}, std::nullopt, 0.0},
        {{10.0, 4.0, 7.0}, 4.0, 10.0}, {{0.0, 3.5, -1.0, 2.5, nan}, 2.5, 3.5},
        {{1e300, 2.0}, 2.0, 1e300},    {{inf, 1.0}, 1.0, inf},
    };
    for (const Case& c : cases) {
        WatchState s(100.0);
        for (double t : c.times) s.apply_event(call_attempt("k", t, 1, 0.1, true));
        EXPECT_EQ(s.first_time(), c.first);
        EXPECT_EQ(s.last_time(), c.last);
        // However late the event times are, now stays at the value the state was built with.
        EXPECT_EQ(s.now(), 100.0);
    }
}

TEST(WatchStateClock, EventAtTimeZeroIsStillApplied) {
    WatchState s(5.0);
    s.apply_event(call_start("k", 0.0, "f"));
    ASSERT_EQ(s.calls().size(), 1u);
    EXPECT_EQ(s.calls()[0].started, 0.0);
    // Zero is kept as the call's start, yet it does not count as a time seen.
    EXPECT_FALSE(s.first_time());
    s.set_now(42.0);
    EXPECT_EQ(s.now(), 42.0);
}

// ---- calls ----------------------------------------------------------------------------------

TEST(WatchStateCalls, AttemptBeforeStartCreatesTheCallThatTheStartThenRenames) {
    WatchState s(0.0);
    s.apply_event(call_attempt("7:3", 5.0, 1, 0.5, false));
    ASSERT_EQ(s.calls().size(), 1u);
    EXPECT_EQ(s.calls()[0].function, "(vorda.call)");
    // With no start seen yet, the attempt's own time stands in until the start event brings the
    // real one.
    EXPECT_EQ(s.calls()[0].started, 5.0);
    // An attempt alone does not list a function, so the placeholder name gets no statistics here.
    EXPECT_TRUE(s.functions().empty());

    s.apply_event(call_start("7:3", 4.0, "app.summarize", {{"text", "'hi'"}}));
    ASSERT_EQ(s.calls().size(), 1u);
    const CallRecord& c = s.calls()[0];
    EXPECT_EQ(c.key, "7:3");
    EXPECT_EQ(c.function, "app.summarize");
    EXPECT_EQ(c.backend, "backend");
    EXPECT_EQ(c.model, "model");
    EXPECT_EQ(c.inputs, (Pairs{{"text", "'hi'"}}));
    EXPECT_EQ(c.started, 4.0);
    // The start fills in the existing record and must leave the attempt that came before it in
    // place.
    ASSERT_EQ(c.attempts.size(), 1u);
    EXPECT_TRUE(c.in_flight());
    // One attempt is recorded, so the call is waiting for number 2.
    EXPECT_EQ(c.waiting_attempt(), 2u);
    // Measured from the corrected start: 10 less 4, not 10 less 5.
    EXPECT_EQ(c.elapsed(10.0), 6.0);

    // The start lists the function with zero counts.
    ASSERT_EQ(s.functions().size(), 1u);
    EXPECT_EQ(s.functions()[0].name, "app.summarize");
    EXPECT_EQ(s.functions()[0].calls, 0u);
    // The same address, not just an equal name: the lookup points into functions() itself.
    EXPECT_EQ(s.find_function("app.summarize"), &s.functions()[0]);
}

TEST(WatchStateCalls, CallEndCountsByOutcome) {
    // Each case sends one start and one end for the same call, so the expected counters are those
    // of a function with a single call.
    struct Case {
        const char* what;
        EndFields end;
        std::uint32_t cached, retries, failed;
        std::size_t durations;
        FeedKind kind;
        std::optional<std::string> detail;  // the value of a call that succeeded, else the error
        std::optional<double> feed_duration;
    };
    // Retries are the attempts after the first: 3 give 2, and 0 give 0 instead of going below
    // zero. A cached call adds neither retries nor a duration, even with 3 attempts. One that is
    // both cached and failed counts under both, but the feed shows it as failed, without its value
    // or a duration.
    const Case cases[] = {
        {"ok",
         {.seconds = 2.0, .ok = true, .attempts = 1, .value = "42", .error = "unused"},
         0,
         0,
         0,
         1,
         FeedKind::CallOk,
         "42",
         2.0},
        {"ok without value", {.seconds = 2.0, .ok = true}, 0, 0, 0, 1, FeedKind::CallOk, std::nullopt, 2.0},
        {"three attempts", {.seconds = 3.0, .attempts = 3}, 0, 2, 0, 1, FeedKind::CallOk, std::nullopt, 3.0},
        {"no attempts", {.seconds = 3.0, .attempts = 0}, 0, 0, 0, 1, FeedKind::CallOk, std::nullopt, 3.0},
        {"cached",
         {.seconds = 0.1, .cached = true, .attempts = 3, .value = "v"},
         1,
         0,
         0,
         0,
         FeedKind::CallCached,
         "v",
         std::nullopt},
        {"cached and failed",
         {.seconds = 0.1, .ok = false, .cached = true, .attempts = 3, .value = "v"},
         1,
         0,
         1,
         0,
         FeedKind::CallFailed,
         std::nullopt,
         std::nullopt},
        {"failed with error",
         {.seconds = 4.0, .ok = false, .attempts = 2, .error = "VordaError: bad"},
         0,
         1,
         1,
         1,
         FeedKind::CallFailed,
         "VordaError: bad",
         4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchState s(0.0);
        s.apply_event(call_start("1:1", 1.0, "f"));
        s.apply_event(call_end("1:1", 2.0, c.end));
        const FunctionStats& f = *s.find_function("f");
        EXPECT_EQ(f.calls, 1u);
        EXPECT_EQ(f.cached, c.cached);
        EXPECT_EQ(f.retries, c.retries);
        EXPECT_EQ(f.failed, c.failed);
        EXPECT_EQ(f.durations.size(), c.durations);
        // Unlike the list of durations, the total and the recent calls below include cached calls.
        EXPECT_EQ(f.total_seconds, c.end.seconds);
        ASSERT_EQ(f.recent.size(), 1u);
        EXPECT_EQ(f.recent[0].duration, c.end.seconds);
        EXPECT_EQ(f.recent[0].ok, c.end.ok);

        // The start adds nothing to the feed, so the end's entry is the only one.
        ASSERT_EQ(s.feed().size(), 1u);
        const FeedEntry& e = s.feed().back();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.duration, c.feed_duration);
        EXPECT_EQ(e.name, "f");
        EXPECT_EQ(e.t, 2.0);
        EXPECT_EQ(e.link.kind, LinkKind::Call);
        EXPECT_EQ(e.link.key, "1:1");

        const CallRecord& call = s.calls()[0];
        ASSERT_TRUE(call.outcome);
        EXPECT_FALSE(call.in_flight());
        EXPECT_EQ(call.outcome->ok, c.end.ok);
        EXPECT_EQ(call.outcome->cached, c.end.cached);
        EXPECT_EQ(call.outcome->attempts, c.end.attempts);
        // The record keeps both value and error as sent, while the feed shows at most one of them:
        // in the first case "unused" is stored here but is not the feed's detail.
        EXPECT_EQ(call.outcome->value, c.end.value);
        EXPECT_EQ(call.outcome->error, c.end.error);
    }
}

TEST(WatchStateCalls, ModelTimeIsTheSumOfTheCallsAttempts) {
    WatchState s(0.0);
    s.apply_event(call_start("1:1", 1.0, "f"));
    s.apply_event(call_attempt("1:1", 2.0, 1, 1.5, false, "too long"));
    s.apply_event(call_attempt("1:1", 3.0, 2, 2.0, true));
    s.apply_event(call_end("1:1", 4.0, {.seconds = 9.0, .attempts = 2}));
    const FunctionStats& f = s.functions()[0];
    // Summed from the two attempts, 1.5 + 2.0, the rejected one included; the 9.0 seconds of the
    // end go to the total instead.
    EXPECT_EQ(f.model_seconds, 3.5);
    EXPECT_EQ(f.total_seconds, 9.0);
    EXPECT_EQ(f.retries, 1u);
    // With a single duration the mean, the 95th percentile and the maximum are all that one value.
    EXPECT_EQ(f.mean(), 9.0);
    EXPECT_EQ(f.p95(), 9.0);
    EXPECT_EQ(f.max(), 9.0);
}

TEST(WatchStateCalls, OnlyRejectedAttemptsReachTheFeed) {
    WatchState s(0.0);
    s.apply_event(call_start("1:1", 1.0, "f"));
    s.apply_event(call_attempt("1:1", 2.0, 1, 0.25, false, "too long"));
    s.apply_event(call_attempt("1:1", 3.0, 2, 0.5, false));
    s.apply_event(call_attempt("1:1", 4.0, 3, 0.75, true));
    // The accepted third attempt makes no entry, though the call's record below holds all three.
    ASSERT_EQ(s.feed().size(), 2u);
    EXPECT_EQ(s.feed()[0].kind, FeedKind::AttemptFailed);
    EXPECT_EQ(s.feed()[0].number, 1u);
    EXPECT_EQ(s.feed()[0].detail, "too long");
    EXPECT_EQ(s.feed()[0].duration, 0.25);
    EXPECT_EQ(s.feed()[0].name, "f");
    EXPECT_EQ(s.feed()[1].number, 2u);
    // A rejected attempt without a problem text still gets an entry, with no detail.
    EXPECT_FALSE(s.feed()[1].detail);
    EXPECT_EQ(s.feed()[1].t, 3.0);
    const CallRecord& c = s.calls()[0];
    ASSERT_EQ(c.attempts.size(), 3u);
    EXPECT_EQ(c.attempts[0].problem, "too long");
    EXPECT_EQ(c.attempts[2].n, 3u);
    EXPECT_TRUE(c.attempts[2].ok);
}

TEST(WatchStateCalls, RepeatedEndReplacesTheOutcomeAndCountsAgain) {
    WatchState s(0.0);
    s.apply_event(call_start("1:1", 1.0, "f"));
    s.apply_event(call_end("1:1", 2.0, {.seconds = 1.0, .ok = true, .value = "a"}));
    s.apply_event(call_end("1:1", 3.0, {.seconds = 2.0, .ok = false}));
    const FunctionStats& f = s.functions()[0];
    // Statistics are added up per end event, not per key, so a second end for one call counts as a
    // second call.
    EXPECT_EQ(f.calls, 2u);
    EXPECT_EQ(f.failed, 1u);
    EXPECT_EQ(f.durations.values(), (std::vector<double>{1.0, 2.0}));
    EXPECT_FALSE(s.calls()[0].outcome->ok);
    // The new outcome replaces the old one as a whole; the "a" of the first end must not linger.
    EXPECT_FALSE(s.calls()[0].outcome->value);
}

TEST(WatchStateCalls, EndWithoutStartCountsUnderTheDefaultName) {
    WatchState s(0.0);
    s.apply_event(call_end("9:9", 2.0, {.seconds = 1.0}));
    ASSERT_EQ(s.functions().size(), 1u);
    EXPECT_EQ(s.functions()[0].name, "(vorda.call)");
    // The record starts at the time of the end event. The call's length is not subtracted, which
    // would give 1.0.
    EXPECT_EQ(s.calls()[0].started, 2.0);
    EXPECT_EQ(s.feed().back().name, "(vorda.call)");
}

TEST(WatchStateCalls, RecentKeepsTheLastTwelve) {
    WatchState s(0.0);
    // No starts are sent, so all thirteen calls fall under the one default name and share its
    // statistics.
    for (int i = 1; i <= 13; ++i) s.apply_event(call_end(key_of(i), i, {.seconds = double(i)}));
    const auto& recent = s.functions()[0].recent;
    ASSERT_EQ(recent.size(), 12u);
    // The first call, with duration 1, has been pushed out, leaving 2 to 13.
    EXPECT_EQ(recent.front().duration, 2.0);
    EXPECT_EQ(recent.back().duration, 13.0);
    // Only the recent list is capped at twelve; all thirteen durations are still there for the
    // statistics.
    EXPECT_EQ(s.functions()[0].durations.size(), 13u);
}

TEST(WatchStateCalls, CountersSaturateInsteadOfWrapping) {
    WatchState s(0.0);
    const std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    // Each end adds most - 1 retries, so the two together pass the 32-bit limit. A sum that
    // wrapped would come to most - 3.
    s.apply_event(call_end("1:1", 1.0, {.attempts = most}));
    s.apply_event(call_end("1:2", 2.0, {.attempts = most}));
    EXPECT_EQ(s.functions()[0].retries, most);
}

TEST(WatchStateCalls, CallAndRunMayShareAKeyText) {
    WatchState s(0.0);
    s.apply_event(call_start("1:1", 1.0, "f"));
    s.apply_event(test::agent_start("1:1", 2.0, "bot", "task"));
    ASSERT_NE(s.find_call("1:1"), nullptr);
    ASSERT_NE(s.find_run("1:1"), nullptr);
    // The different start times show that each lookup reached its own record, and that the run did
    // not overwrite the call.
    EXPECT_EQ(s.find_call("1:1")->started, 1.0);
    EXPECT_EQ(s.find_run("1:1")->started, 2.0);
    EXPECT_EQ(s.find_call("1:2"), nullptr);
    EXPECT_EQ(s.find_run("1:2"), nullptr);
    EXPECT_EQ(s.find_function("g"), nullptr);
}

TEST(WatchStateCalls, ConstEventIsCopiedNotConsumed) {
    WatchState s(0.0);
    const Event e = call_start("1:1", 1.0, "f", {{"a", "1"}});
    // The event is a named const object here, not a temporary, so its strings must still be there
    // afterwards.
    s.apply_event(e);
    EXPECT_EQ(e.key, "1:1");
    EXPECT_EQ(e.function, "f");
    EXPECT_EQ(s.calls()[0].function, "f");
}

// ---- feed -----------------------------------------------------------------------------------

// An entry with these fields and no facts.
FeedEntry entry_of(FeedKind kind, double t, std::string name, FeedLink link) {
    // Starts from a default entry, so each field not set here is expected to be at its default
    // when compared.
    FeedEntry entry;
    entry.kind = kind;
    entry.t = t;
    entry.name = std::move(name);
    entry.link = std::move(link);
    return entry;
}

// Every field of `got` is `want`'s.
void expect_entry(const FeedEntry& got, const FeedEntry& want) {
    // Compared one by one, so a failure names the field that differs.
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.t, want.t);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.duration, want.duration);
    EXPECT_EQ(got.link.kind, want.link.kind);
    EXPECT_EQ(got.link.key, want.link.key);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.detail, want.detail);
    EXPECT_EQ(got.task, want.task);
    EXPECT_EQ(got.inputs, want.inputs);
    EXPECT_EQ(got.tool, want.tool);
    EXPECT_EQ(got.target, want.target);
}

TEST(WatchStateFeed, KeepsTheNewestFiveHundred) {
    WatchState s(0.0);
    // The run's start carries a task and inputs, and the step after it a tool and a target. Placed
    // first, these are the entries replaced first, where leftovers would show.
    s.apply_event(test::agent_start("2:1", 1, "bot", "task", {{"a", "1"}}));
    s.apply_event(test::agent_step("2:1", 2, 1, "read", "a.py", 0.5));
    // Attempts 3 to 500 add 498 entries to the two above, which fills the feed exactly without
    // replacing anything yet.
    for (std::uint32_t i = 3; i <= 500; ++i) s.apply_event(call_attempt("1:1", i, i, 0.1, false, "why"));
    ASSERT_EQ(s.feed().size(), 500u);
    EXPECT_EQ(s.feed().front().kind, FeedKind::RunStarted);
    EXPECT_EQ(s.feed().back().number, 500u);

    // Entries that replace the oldest keep nothing of them, field by field.
    s.apply_event(call_end("1:1", 501, {.seconds = 0.5, .cached = true}));  // replaces the started run's
    // A cached end sets neither duration nor detail, so anything left over from the run's start
    // would differ from the default.
    expect_entry(s.feed().back(), entry_of(FeedKind::CallCached, 501, "(vorda.call)", {LinkKind::Call, "1:1"}));
    s.apply_event(call_end("1:1", 502, {.seconds = 0.5, .value = "v"}));  // replaces the step's
    FeedEntry ok = entry_of(FeedKind::CallOk, 502, "(vorda.call)", {LinkKind::Call, "1:1"});
    ok.duration = 0.5;
    ok.detail = "v";
    expect_entry(s.feed().back(), ok);
    s.apply_event(test::agent_start("2:2", 503, "bot", "task"));  // replaces attempt 3's
    FeedEntry started = entry_of(FeedKind::RunStarted, 503, "bot", {LinkKind::Run, "2:2"});
    started.task = "task";
    expect_entry(s.feed().back(), started);
    // Three entries have been replaced: the run's start, the step and attempt 3. That leaves
    // attempt 4 as the oldest.
    EXPECT_EQ(s.feed().front().number, 4u);
    EXPECT_EQ(s.feed().size(), 500u);
}

// ---- compaction -----------------------------------------------------------------------------

struct CompactionCase {
    const char* what;
    int in_flight_first;  // that many oldest calls stay in flight
    bool all_in_flight;   // every call but the last one stays in flight
    // The number of records left afterwards; together with dropped it makes up the 4001 that were
    // created.
    std::size_t remaining;
    std::uint64_t dropped;
};

TEST(WatchStateCompaction, RemovesOldestFinishedCallsAndKeepsCallsInFlight) {
    // Compaction brings 4001 records down to 3000 by removing the oldest finished calls. Calls in
    // flight are never removed, so with 4000 of them only the one finished call can go and the
    // size stays above 3000.
    const CompactionCase cases[] = {
        {"ten oldest in flight", 10, false, 3000, 1001},
        {"none in flight", 0, false, 3000, 1001},
        {"all in flight but the last", 0, true, 4000, 1},
    };
    for (const CompactionCase& c : cases) {
        SCOPED_TRACE(c.what);
        WatchState s(0.0);
        // 4000 records: a CallEnd on the same count never compacts.
        for (int i = 0; i < 4000; ++i) {
            // Start times rise with i, which lets the order be checked later, and the two names
            // spread the calls over two functions.
            s.apply_event(call_start(key_of(i), i, i % 2 ? "odd" : "even"));
            const bool stays = c.all_in_flight || i < c.in_flight_first;
            if (!stays) s.apply_event(call_end(key_of(i), i + 0.5, {.seconds = 0.5}));
        }
        ASSERT_EQ(s.calls().size(), 4000u);
        EXPECT_EQ(s.dropped_calls(), 0u);

        // The 4001st record, created and finished by one CallEnd, triggers the compaction.
        s.apply_event(call_end(key_of(4000), 4000.5, {.seconds = 0.5}));
        EXPECT_EQ(s.calls().size(), c.remaining);
        EXPECT_EQ(s.dropped_calls(), c.dropped);

        // Order is kept, the in-flight calls are all there, and the index points at every record.
        std::size_t in_flight = 0;
        for (std::size_t i = 0; i < s.calls().size(); ++i) {
            const CallRecord& r = s.calls()[i];
            if (i > 0) {
                // Each start is strictly later than the one before, up to the last record at
                // 4000.5, so any reordering would show.
                EXPECT_LT(s.calls()[i - 1].started, r.started);
            }
            if (r.in_flight()) ++in_flight;
            // Records move when earlier ones are removed, so each key must lead to the record's
            // present place, not merely to one with the same key.
            ASSERT_EQ(s.find_call(r.key), &r);
        }
        EXPECT_EQ(in_flight, c.all_in_flight ? 4000u : std::size_t(c.in_flight_first));
        if (c.in_flight_first == 10) {
            // The ten in flight first, then the 2990 newest finished calls (1011 .. 4000).
            EXPECT_EQ(s.calls()[9].key, key_of(9));
            // Finished calls 10 to 4000 are 3991 records. Beside the ten in flight there is room
            // for 2990, so the 1001 oldest go, numbers 10 to 1010.
            EXPECT_EQ(s.calls()[10].key, key_of(1011));
            EXPECT_EQ(s.find_call(key_of(10)), nullptr);
            EXPECT_EQ(s.find_call(key_of(1010)), nullptr);
        }
        if (c.all_in_flight) {
            // The record whose end set off the compaction is itself the only finished one, and so
            // it is the one removed.
            EXPECT_EQ(s.find_call(key_of(4000)), nullptr);
        }

        // Statistics keep counting the removed calls.
        std::uint32_t counted = 0;
        for (const FunctionStats& f : s.functions()) counted += f.calls;
        // Calls are counted when they end: one end in the last case, otherwise all 4001 calls
        // except those left in flight.
        EXPECT_EQ(counted, c.all_in_flight ? 1u : 4001u - static_cast<std::uint32_t>(c.in_flight_first));
    }
}

TEST(WatchStateCompaction, EventsAfterCompactionReachTheRightRecords) {
    WatchState s(0.0);
    for (int i = 0; i < 4000; ++i) {
        s.apply_event(call_start(key_of(i), i, "f"));
        // Calls 0 to 4 stay in flight, so the compaction below removes the finished calls 5 to
        // 1005.
        if (i >= 5) s.apply_event(call_end(key_of(i), i + 0.5, {.seconds = 0.5}));
    }
    s.apply_event(call_end(key_of(4000), 4000.5, {.seconds = 0.5}));
    ASSERT_EQ(s.calls().size(), 3000u);

    // A surviving in-flight call gets its end; a removed call's key makes a fresh record.
    s.apply_event(call_end(key_of(2), 5000.0, {.seconds = 7.0}));
    ASSERT_TRUE(s.find_call(key_of(2))->outcome);
    EXPECT_EQ(s.find_call(key_of(2))->outcome->seconds, 7.0);
    // The start is still the original 2.0; a record newly made by this end would start at 5000.
    EXPECT_EQ(s.find_call(key_of(2))->started, 2.0);

    s.apply_event(call_attempt(key_of(6), 5001.0, 1, 0.1, true));
    const CallRecord* again = s.find_call(key_of(6));
    ASSERT_NE(again, nullptr);
    // Call 6 was removed, so its key no longer finds the old record, and the new one is added at
    // the end.
    EXPECT_EQ(again, &s.calls().back());
    EXPECT_EQ(again->function, "(vorda.call)");
    EXPECT_EQ(again->started, 5001.0);

    // New calls after a compaction start from the initial values, whatever record they reuse.
    for (int i = 6000; i < 7000; ++i) {
        // An attempt sets few fields of a new record, so a name "f" or an outcome left from a
        // removed call would show in the checks below.
        s.apply_event(call_attempt(key_of(i), i, 1, 0.1, false));
        const CallRecord& fresh = *s.find_call(key_of(i));
        ASSERT_EQ(fresh.function, "(vorda.call)");
        ASSERT_TRUE(fresh.backend.empty());
        ASSERT_TRUE(fresh.model.empty());
        ASSERT_TRUE(fresh.inputs.empty());
        ASSERT_EQ(fresh.attempts.size(), 1u);
        ASSERT_FALSE(fresh.outcome);
        ASSERT_EQ(fresh.key, key_of(i));
    }
}

// The contents of compacted calls wait to be taken, at most two compactions' worth; the records
// reused afterwards are still fresh.
TEST(WatchStateCompaction, CompactedCallsGoToTheSinkOnceWithTheirContents) {
    WatchState s(0.0);
    std::vector<std::vector<CallRecord>> sent;
    // The sink is handed each batch as an rvalue and moves it into sent, so the size of sent is
    // the number of batches delivered.
    s.send_compacted_calls_to([&](std::vector<CallRecord>&& calls) { sent.push_back(std::move(calls)); });
    // Adds calls from up to but not including to, each started and ended at once so that all of
    // them may be removed.
    auto add_finished = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            s.apply_event(call_start(key_of(i), i, "f"));
            s.apply_event(call_end(key_of(i), i + 0.5, {.seconds = 0.5}));
        }
    };
    add_finished(0, 4001);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<CallRecord>& retired = sent.front();
    // The 4001st call sets off one compaction down to 3000, which sends the 1001 oldest calls,
    // numbers 0 to 1000, in their order.
    ASSERT_EQ(retired.size(), 1001u);
    EXPECT_EQ(retired.front().key, key_of(0));
    EXPECT_EQ(retired.back().key, key_of(1000));
    EXPECT_EQ(retired.front().function, "f");
    ASSERT_TRUE(retired.front().outcome);

    // Without a sink they are freed here, and the state goes on as before on reused records.
    s.send_compacted_calls_to({});
    add_finished(4001, 20000);
    EXPECT_EQ(sent.size(), 1u);
    // In all 20000 calls were made, and each is either still held or counted as dropped, however
    // many compactions there were.
    EXPECT_EQ(s.dropped_calls(), 20000u - s.calls().size());
    for (const CallRecord& call : s.calls()) ASSERT_EQ(call.function, "f");
}

// ---- activity -------------------------------------------------------------------------------

TEST(WatchStateActivity, CountsCallEndsPerWholeSecond) {
    WatchState s(0.0);
    // Seconds are rounded down, so -0.5 falls in second -1, where cutting off the fraction would
    // give 0. The times 10.1, 10.9 and 10.0 share second 10. All ends use one key, and each still
    // counts.
    for (double t : {10.1, 10.9, 12.0, 11.5, 10.0, -0.5, 0.0}) s.apply_event(call_end("1:1", t));
    const std::map<std::int64_t, std::uint32_t> expected = {{-1, 1}, {0, 1}, {10, 3}, {11, 1}, {12, 1}};
    EXPECT_EQ(s.activity(), expected);
    // Other kinds do not count.
    s.apply_event(call_start("1:2", 10.0, "f"));
    s.apply_event(call_attempt("1:2", 10.0, 1, 0.1, false));
    EXPECT_EQ(s.activity(), expected);
}

TEST(WatchStateActivity, SecondsSaturateForHugeInfiniteAndNanTimes) {
    struct Case {
        double t;
        std::int64_t second;
    };
    // The 64-bit range ends near 9.22e18, so 9.3e18 is just outside it. Converting such a double,
    // an infinity or NaN straight to an integer is undefined in C++, so they need fixed results:
    // the nearest end of the range, and 0 for NaN.
    const Case cases[] = {
        {1e300, i64_max}, {-1e300, i64_min}, {inf, i64_max},     {-inf, i64_min},
        {nan, 0},         {9.3e18, i64_max}, {-9.3e18, i64_min}, {-0.0, 0},
    };
    for (const Case& c : cases) {
        WatchState s(0.0);
        s.apply_event(call_end("1:1", c.t));
        const std::map<std::int64_t, std::uint32_t> expected = {{c.second, 1}};
        EXPECT_EQ(s.activity(), expected) << c.t;
    }
}

// ---- busy time ------------------------------------------------------------------------------

TEST(WatchStateBusyTime, UnionAndSumOfCallAndRunSpans) {
    struct Span {
        double start, seconds;
    };
    struct Case {
        const char* what;
        std::vector<Span> calls;
        double union_seconds, sum_seconds;
    };
    // The union counts overlapping time once, the sum counts it for each call. Spans 0 to 2 and 1
    // to 3 give 3 and 4. In the nested case 2 to 3 lies within 0 to 10, giving 10 + 1 = 11 against
    // 12. The out-of-order case shows that spans need not arrive by start time.
    const Case cases[] = {
        {"none", {}, 0.0, 0.0},
        {"overlapping", {{0.0, 2.0}, {1.0, 2.0}}, 3.0, 4.0},
        {"touching", {{0.0, 1.0}, {1.0, 1.0}}, 2.0, 2.0},
        {"disjoint, out of order", {{10.0, 1.0}, {0.0, 2.0}}, 3.0, 3.0},
        {"nested", {{0.0, 10.0}, {2.0, 1.0}, {20.0, 1.0}}, 11.0, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchState s(0.0);
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const std::string key = key_of(int(i));
            s.apply_event(call_start(key, c.calls[i].start, "f"));
            // The end's time of 99 is far from all the spans on purpose: a span is the call's
            // start plus its seconds, not the time between the two events.
            s.apply_event(call_end(key, 99.0, {.seconds = c.calls[i].seconds}));
        }
        const BusyTime b = s.busy_time();
        EXPECT_EQ(b.union_seconds, c.union_seconds);
        EXPECT_EQ(b.sum_seconds, c.sum_seconds);
    }
}

TEST(WatchStateBusyTime, CallsInFlightAndRunningRunsLastUntilNow) {
    WatchState s(0.0);
    s.apply_event(call_start("1:1", 10.0, "f"));                   // in flight: 10 .. now
    s.apply_event(test::agent_start("2:1", 12.0, "bot", "task"));  // running: 12 .. now
    s.apply_event(test::agent_start("2:2", 30.0, "bot", "task"));
    s.apply_event(test::agent_end("2:2", 31.0, true, 0));  // 30 .. 31
    s.set_now(20.0);
    BusyTime b = s.busy_time();
    // The call gives 20 - 10, the running run 20 - 12, and the ended run 31 - 30, although that
    // one lies after now.
    EXPECT_EQ(b.sum_seconds, 10.0 + 8.0 + 1.0);
    // The run from 12 to 20 lies within the call from 10 to 20, so it adds nothing to the union.
    EXPECT_EQ(b.union_seconds, 10.0 + 1.0);
    // Only now moves, without a new event: both open spans grow by 5 and the ended run stays at 1.
    s.set_now(25.0);
    b = s.busy_time();
    EXPECT_EQ(b.sum_seconds, 15.0 + 13.0 + 1.0);
    EXPECT_EQ(b.union_seconds, 15.0 + 1.0);
}

TEST(WatchStateBusyTime, NonFiniteTimesDoNotBreakTheWalk) {
    WatchState s(0.0);
    // NaN compares false with every number, so a plain less-than is no valid order for sorting
    // spans that include this one. The infinite starts below add spans without a finite length.
    s.apply_event(call_start("1:1", nan, "f"));
    s.apply_event(call_start("1:2", 1.0, "f"));
    s.apply_event(call_end("1:2", 2.0, {.seconds = 1.0}));
    s.apply_event(call_start("1:3", inf, "f"));
    s.apply_event(call_start("1:4", -inf, "f"));
    s.set_now(5.0);
    const BusyTime b = s.busy_time();  // the sanitizer build checks that nothing undefined happens
    // This call is still open, so its length is now less NaN, which is NaN, and any sum it enters
    // stays NaN.
    EXPECT_TRUE(std::isnan(b.sum_seconds));
    EXPECT_TRUE(std::isnan(b.union_seconds));
}

}  // namespace
}  // namespace vw
