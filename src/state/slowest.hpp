// The longest call or run, found without timing every one at each question: the longest ended
// call and the longest ended run are kept as records change, and only the open ones are timed at
// the clock. Calls compacted away still count, through the longest of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/open_records.hpp"
#include "state/record_list.hpp"

namespace vw {

struct CallRecord;
struct AgentRun;

// What is kept of a call that compaction took out of the list.
struct CompactedCall {
    std::string key;
    std::string function;
    double seconds = 0;
};

// One call or one run, and how long it took or has taken so far. A call is either still listed
// (`call`) or was compacted away (`compacted`).
struct Slowest {
    const CallRecord* call = nullptr;
    const AgentRun* run = nullptr;
    double seconds = 0;
    const CompactedCall* compacted = nullptr;

    // The call's key and function name, listed or not; empty for a run.
    std::string_view call_key() const;
    std::string_view call_function() const;
};

// Calls and runs still open, by their order of creation.
using OpenCalls = OpenRecords<CallRecord>;
using OpenRuns = OpenRecords<AgentRun>;

// What a walk over the calls, then the runs, gives when it keeps a record whenever its time is >=
// the kept one or the kept one is NaN: the last record whose time equals the largest time that
// is a number; the last record of the walk when no time is a number.
//
// Of the ended calls, and apart of the ended runs, the longest is held: a change that makes a
// record longer than the held one takes its place at once. When the held record itself is taken
// away or becomes shorter, its successor is unknown until the next question walks that list
// again. That is rare (compaction takes the oldest calls, and a run's time seldom changes after
// its end), so a change costs a comparison, with no allocation; a map of every ended record cost
// a fifth of a replay's time applying the events.
class SlowestTally {
public:
    // After any change of a call or run that may have ended.
    void update_call(const CallRecord& call);
    void update_run(const AgentRun& run);
    // Before the call is taken out of the list: it keeps its place in the walk, by what is kept
    // of the longest such call.
    void remove_call(const CallRecord& call);

    // `calls` and `runs` are every record, in the order of the walk; `open_calls` and `open_runs`
    // those still open. Not for two threads at once even though const: a walk keeps what it finds.
    std::optional<Slowest> slowest(double now, RecordList<CallRecord> calls, RecordList<AgentRun> runs,
                                   const OpenCalls& open_calls, const OpenRuns& open_runs) const;

private:
    // A record's place in the order: by time (-0 as +0), then by place in the walk.
    struct Key {
        double seconds = 0;
        std::uint64_t position = 0;
        bool operator>(const Key& other) const {
            return seconds > other.seconds || (seconds == other.seconds && position > other.position);
        }
    };
    struct Held {
        Key key;
        Slowest record;
    };
    // The longest ended record of one list: `held` is right while `known`; absent when no ended
    // record's time is a number.
    struct Longest {
        std::optional<Held> held;
        bool known = true;

        // After the record's change: `seconds` absent when it is open or its time is NaN.
        void changed(const void* record, std::optional<double> seconds, std::uint64_t position, Slowest as);
        void removed(const void* record);
        bool holds(const void* record) const;
    };

    // Calls come first in the walk, runs after every call.
    static std::uint64_t run_position(std::uint64_t run_order) { return (std::uint64_t{1} << 63) | run_order; }
    static std::optional<Held> walk_calls(RecordList<CallRecord> calls);
    static std::optional<Held> walk_runs(RecordList<AgentRun> runs);

    mutable Longest calls_;
    mutable Longest runs_;
    // The longest ended call compacted away, whose time is a number; it never changes again.
    std::optional<Key> compacted_key_;
    CompactedCall compacted_;
};

}  // namespace vw
