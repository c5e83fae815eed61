/*
 * Finds the record with the largest time, walking a list again only when its longest was lost.
 * Updates feed ended records to one Longest for calls and one for runs, and a call being removed
 * may take the single compacted place. A question first walks any list whose longest is unknown,
 * merges both results with the compacted call, then times the open records at the clock.
 * Comparisons go by Key, so on equal times the later position wins.
 */
#include "state/slowest.hpp"

#include <cmath>

#include "state/watch_state.hpp"

namespace vw {

namespace {

const void* identity(const Slowest& s) {
    return s.call != nullptr ? static_cast<const void*>(s.call) : static_cast<const void*>(s.run);
}

// An ended call's time, absent while it is open or when the time is NaN.
std::optional<double> ended_seconds(const CallRecord& call) {
    if (!call.outcome || std::isnan(call.outcome->seconds)) return std::nullopt;
    return call.outcome->seconds;
}

std::optional<double> ended_seconds(const AgentRun& run) {
    if (!run.outcome) return std::nullopt;
    const double d = run.outcome->ended - run.started;
    if (std::isnan(d)) return std::nullopt;
    return d;
}

}  // namespace

bool SlowestTally::Longest::holds(const void* record) const { return held && identity(held->record) == record; }

void SlowestTally::Longest::changed(const void* record, std::optional<double> seconds, std::uint64_t position,
                                    Slowest as) {
    // Once the longest is lost, changes need no tracking: the next question walks the whole list
    // and sees them there.
    if (!known) return;
    const bool was_held = holds(record);
    if (!seconds) {
        if (was_held) removed(record);
        return;
    }
    // -0 and +0 compare equal in the walk: one key for both, the record keeping its own.
    const Key key{*seconds == 0 ? 0.0 : *seconds, position};
    if (was_held) {
        // Still the longest when it grew or kept its time; if it shrank, another may now be longer.
        if (key.seconds >= held->key.seconds) {
            held = Held{key, as};
        } else {
            // With 8 held and 7 elsewhere, a drop to 5 makes the 7 the longest, but nothing here
            // remembers it; the held record is given up and the next walk finds it.
            removed(record);
        }
        return;
    }
    if (!held || key > held->key) held = Held{key, as};
}

void SlowestTally::Longest::removed(const void* record) {
    if (!known || !holds(record)) return;
    // An empty place with known still true means that no ended record has a usable time, so known
    // must be cleared too for the next question to walk.
    held.reset();
    known = false;
}

void SlowestTally::update_call(const CallRecord& call) {
    const std::optional<double> seconds = ended_seconds(call);
    // The 0 put in for an absent time is not kept, since changed returns before it uses the
    // record.
    calls_.changed(&call, seconds, call.order, Slowest{&call, nullptr, seconds.value_or(0)});
}

void SlowestTally::update_run(const AgentRun& run) {
    const std::optional<double> seconds = ended_seconds(run);
    // The position has its top bit set, so a run of order 0 still ranks after a call of order 7
    // when both took 3 seconds.
    runs_.changed(&run, seconds, run_position(run.order), Slowest{nullptr, &run, seconds.value_or(0)});
}

std::string_view Slowest::call_key() const {
    if (call != nullptr) return call->key;
    if (compacted != nullptr) return compacted->key;
    return {};
}

std::string_view Slowest::call_function() const {
    if (call != nullptr) return call->function;
    if (compacted != nullptr) return compacted->function;
    return {};
}

void SlowestTally::remove_call(const CallRecord& call) {
    // Lets go of the held pointer before the record goes. The call's outcome, key and function are
    // read below, so they must still be intact. A call still open, or with a NaN time, leaves
    // nothing behind.
    calls_.removed(&call);
    const std::optional<double> seconds = ended_seconds(call);
    if (!seconds) return;
    const Key key{*seconds == 0 ? 0.0 : *seconds, call.order};
    if (compacted_key_ && !(key > *compacted_key_)) return;
    compacted_key_ = key;
    compacted_.key.assign(call.key);
    compacted_.function.assign(call.function);
    compacted_.seconds = *seconds;
}

std::optional<SlowestTally::Held> SlowestTally::walk_calls(RecordList<CallRecord> calls) {
    std::optional<Held> best;
    for (const CallRecord& call : calls) {
        const std::optional<double> seconds = ended_seconds(call);
        if (!seconds) continue;
        const Key key{*seconds == 0 ? 0.0 : *seconds, call.order};
        if (!best || key > best->key) best = Held{key, Slowest{&call, nullptr, *seconds}};
    }
    return best;
}

std::optional<SlowestTally::Held> SlowestTally::walk_runs(RecordList<AgentRun> runs) {
    std::optional<Held> best;
    for (const AgentRun& run : runs) {
        const std::optional<double> seconds = ended_seconds(run);
        if (!seconds) continue;
        const Key key{*seconds == 0 ? 0.0 : *seconds, run_position(run.order)};
        if (!best || key > best->key) best = Held{key, Slowest{nullptr, &run, *seconds}};
    }
    return best;
}

std::optional<Slowest> SlowestTally::slowest(double now, RecordList<CallRecord> calls, RecordList<AgentRun> runs,
                                             const OpenCalls& open_calls, const OpenRuns& open_runs) const {
    if (!calls_.known) {
        calls_.held = walk_calls(calls);
        calls_.known = true;
    }
    if (!runs_.known) {
        runs_.held = walk_runs(runs);
        runs_.known = true;
    }
    std::optional<Held> best = calls_.held;
    if (compacted_key_ && (!best || *compacted_key_ > best->key)) {
        // The result points into this tally, so a later remove_call that replaces the kept call
        // also changes the key and function seen through it.
        best = Held{*compacted_key_, Slowest{nullptr, nullptr, compacted_.seconds, &compacted_}};
    }
    if (runs_.held && (!best || runs_.held->key > best->key)) best = runs_.held;

    const auto offer = [&](double seconds, std::uint64_t position, Slowest record) {
        if (std::isnan(seconds)) return;
        const Key key{seconds, position};
        if (!best || key > best->key) best = Held{key, record};
    };
    for (const auto& [order, call] : open_calls) {
        const double d = now - call->started;
        // With now at 100, a call started at 90 offers 10 and displaces an ended one of 8; the
        // result is not held, as it grows with the clock.
        offer(d, order, Slowest{call, nullptr, d});
    }
    for (const auto& [order, run] : open_runs) {
        const double d = now - run->started;
        offer(d, run_position(order), Slowest{nullptr, run, d});
    }
    if (best) return best->record;
    // No time is a number: each record took the place of the one before.
    if (!runs.empty()) return Slowest{nullptr, &runs.back(), run_duration(runs.back(), now)};
    if (!calls.empty()) {
        const CallRecord& last = calls.back();
        return Slowest{&last, nullptr, last.outcome ? last.outcome->seconds : now - last.started};
    }
    return std::nullopt;
}

}  // namespace vw
