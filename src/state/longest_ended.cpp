/*
 * Keeps the maximum and how many runs share it; when the last holder leaves, the maximum becomes
 * unknown and get() walks the runs.
 */
#include "state/longest_ended.hpp"

#include "state/run_groups.hpp"
#include "state/watch_state.hpp"

namespace vw {

void LongestEnded::count(double seconds) const {
    if (seconds > longest_) {
        longest_ = seconds;
        holders_ = 1;
    } else if (seconds == longest_) {
        ++holders_;
    }
}

void LongestEnded::add(double seconds) {
    if (known_) count(seconds);  // else the walk will find it
}

void LongestEnded::remove(double seconds) {
    // With times 3, 5 and 5, removing both 5s leaves the maximum unknown, since the 3 was not
    // kept.
    if (known_ && seconds == longest_ && --holders_ == 0) known_ = false;
}

double LongestEnded::get(const OpenRecords<AgentRun>& runs) const {
    if (!known_) {
        longest_ = 0;
        holders_ = 0;
        for (const auto& [order, run] : runs) {
            if (!run->outcome) continue;
            const double d = run_duration(*run, 0);
            if (d > 0) count(d);
        }
        known_ = true;
    }
    return longest_;
}

}  // namespace vw
