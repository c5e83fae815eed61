// The Agents screen's list of every run (no filter, no search) kept in order as runs start and
// end, so that a change re-places only the runs it moved instead of sorting them all again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "state/watch_state.hpp"

namespace vw {

class RunList {
public:
    // Equal to visible_runs(state, false, {}). `state` must be the one used before, changed only
    // through apply_event and set_now, or clear() comes first.
    const std::vector<const AgentRun*>& update(const WatchState& state);
    const std::vector<const AgentRun*>& list() const { return list_; }
    void clear();

private:
    struct Ended {
        std::int64_t started_key = 0;  // when it was placed
        std::uint64_t order = 0;
        const AgentRun* run = nullptr;
    };
    void rebuild(const WatchState& state);
    void take_out(std::uint64_t order);
    void put(const AgentRun& run);

    // Ended runs, oldest start first, equal starts latest order first: the list's tail turned
    // round, so that a run just ended usually goes last.
    std::vector<Ended> ended_;
    std::vector<std::optional<std::int64_t>> placed_;  // by run order: its key in ended_
    std::size_t seen_moves_ = 0;
    bool built_ = false;
    std::vector<const AgentRun*> list_;
};

}  // namespace vw
