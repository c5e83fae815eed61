// The agent runs grouped by agent and task, each group's figures kept as its runs change, for the
// report's agent runs table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/longest_ended.hpp"
#include "state/open_records.hpp"
#include "state/ordered_sum.hpp"

namespace vw {

struct AgentRun;

// "agent · task": each part cleaned on its own, so that a broken escape sequence in one cannot eat
// the other; the task by its short name.
std::string group_text(const AgentRun& run);

// How long a run took, or has taken so far at `now`.
double run_duration(const AgentRun& run, double now);

struct RunGroup {
    std::string text;
    OpenRecords<AgentRun> runs;     // by their order among all runs
    OpenRecords<AgentRun> running;  // those still running
    std::uint64_t steps = 0;        // the ended runs' counts, the others' steps so far
    std::uint64_t failed = 0;
    std::uint64_t untimed = 0;  // runs without a model round: model and tool times not known apart
    OrderedSum durations;       // the running ones open, ending at the clock
    OrderedSum model_seconds;
    OrderedSum tool_seconds;
    LongestEnded longest_ended;

    // The sum of the runs' durations at `now`, added in their order.
    double total(double now) const { return durations.sum(now); }
    // The longest run at `now`; 0 when none took more.
    double longest(double now) const;
};

class RunGroups {
public:
    // Brings what `run` adds to its group up to date after any change of it; `run_order` is its
    // place among the runs. `regroup` when its agent or task may have changed.
    void update(const AgentRun& run, std::uint64_t run_order, bool regroup);

    // By text, in byte order.
    const std::map<std::string, RunGroup, std::less<>>& groups() const { return groups_; }

private:
    // What one run adds to its group, kept to take it back, or to change only what changed: a run
    // changes with each of its events, mostly in one figure or none.
    struct Share {
        RunGroup* group = nullptr;
        std::uint64_t steps = 0;
        bool failed = false;
        bool untimed = false;
        bool running = false;
        double ended_time = 0;  // in longest_ended when above 0
        double duration = 0;    // in durations: the start of a running run
        double model_seconds = 0;
        double tool_seconds = 0;
    };
    // Takes the run out of its group, and the group away if it was the last.
    void leave(const Share& share, std::uint64_t run_order);

    std::map<std::string, RunGroup, std::less<>> groups_;
    std::vector<Share> shares_;  // by run order
};

}  // namespace vw
