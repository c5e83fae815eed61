// The longest call or run, found without a walk over all of them: the ended ones are kept in
// order of their times, and only the open ones are timed at the clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vw {

struct CallRecord;
struct AgentRun;

// One call or one run, and how long it took or has taken so far.
struct Slowest {
    const CallRecord* call = nullptr;
    const AgentRun* run = nullptr;
    double seconds = 0;
};

// Calls and runs still open, by their order of creation.
using OpenCalls = std::map<std::uint64_t, const CallRecord*>;
using OpenRuns = std::map<std::uint64_t, const AgentRun*>;

// What a walk over the calls, then the runs, gives when it keeps a record whenever its time is >=
// the kept one or the kept one is NaN: the last record whose time equals the largest time that
// is a number; the last record of the walk when no time is a number.
class SlowestTally {
public:
    // After any change of an ended call or run (an open one is left out; it is timed at the clock).
    void update_call(const CallRecord& call, std::uint64_t call_order);
    void remove_call(std::uint64_t call_order);
    void update_run(const AgentRun& run, std::uint64_t run_order);

    // `last_call` and `last_run` are the walk's last call and run, if any.
    std::optional<Slowest> slowest(double now, const OpenCalls& calls, const OpenRuns& runs,
                                   const CallRecord* last_call, const AgentRun* last_run) const;

private:
    // Calls come first in the walk, runs after every call.
    static std::uint64_t run_position(std::uint64_t run_order) { return (std::uint64_t{1} << 63) | run_order; }
    using Key = std::pair<double, std::uint64_t>;  // the time (-0 as +0), then the walk position
    void remove(std::optional<Key>& held);
    void put(std::optional<Key>& held, double seconds, std::uint64_t position, Slowest record);

    std::map<Key, Slowest> ended_;  // ended ones whose time is a number
    std::unordered_map<std::uint64_t, std::optional<Key>> call_keys_;
    std::vector<std::optional<Key>> run_keys_;  // by run order
};

}  // namespace vw
