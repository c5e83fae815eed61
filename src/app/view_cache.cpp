/*
 * Answers repeated requests from stored results, rebuilding a list only when the state's change
 * count or the arguments it was built for differ. Runs and timeline rows with no filter or search
 * take a second path, where a long-lived index is updated in place, so switching a filter on and
 * off leaves it intact. Results are references to members, so a later call or clear() can change
 * what a caller still holds.
 */
#include "app/view_cache.hpp"

#include "app/selection_lists.hpp"

namespace vw {

const ReportLines& ViewCache::report(const WatchState& state, std::string_view suffix, bool show_wall_time,
                                     FunctionOrder order, std::uint64_t skipped_lines, std::size_t width,
                                     const SideFigures* baseline) {
    return report_.report(state, suffix, show_wall_time, order, skipped_lines, width, baseline);
}

const std::vector<const CallRecord*>& ViewCache::calls(const WatchState& state,
                                                       const std::optional<std::string>& function_filter,
                                                       bool failures_only, std::string_view search) {
    // The key holds the change count but not which state it came from, so another state with an
    // equal count would match and get pointers into the old one; hence clear() must come between
    // them.
    if (!calls_key_ || !calls_key_->same(state.changes(), function_filter, failures_only, search)) {
        calls_ = visible_calls(state, function_filter, failures_only, search);
        calls_key_ = CallsKey{state.changes(), function_filter, failures_only, std::string(search)};
    }
    return calls_;
}

const std::vector<const AgentRun*>& ViewCache::runs(const WatchState& state, bool failures_only,
                                                    std::string_view search) {
    if (!failures_only && search.empty()) {
        // An empty optional differs from every count, even 0, so the first call after construction
        // or clear() always updates.
        if (all_runs_changes_ != state.changes()) {
            all_runs_.update(state);
            all_runs_changes_ = state.changes();
        }
        return all_runs_.list();
    }
    if (!runs_key_ || runs_key_->changes != state.changes() || runs_key_->failures_only != failures_only ||
        runs_key_->search != search) {
        runs_ = visible_runs(state, failures_only, search);
        runs_key_ = RunsKey{state.changes(), failures_only, std::string(search)};
    }
    return runs_;
}

const LatencyShape& ViewCache::latency(const FunctionStats& function) {
    // One shape is kept, so going from one function to another and back starts it afresh each
    // time.
    if (latency_of_ != function.name) {
        latency_ = LatencyShape();
        latency_of_ = function.name;
    }
    // Runs on each call, with no change count compared, because new durations may have come in
    // under the same name.
    latency_.catch_up(function.durations.values());
    return latency_;
}

const TimelineRows& ViewCache::timeline(const WatchState& state, const std::optional<std::string>& function_filter,
                                        bool failures_only, std::string_view search) {
    // Handing over here makes both methods return the same rows and leaves the filtered ones in
    // place.
    if (!function_filter && !failures_only && search.empty()) return all_timeline(state);
    if (!timeline_key_ || !timeline_key_->same(state.changes(), function_filter, failures_only, search)) {
        timeline_ = TimelineRows(state, function_filter, failures_only, search);
        timeline_key_ = CallsKey{state.changes(), function_filter, failures_only, std::string(search)};
    }
    return timeline_;
}

const TimelineRows& ViewCache::all_timeline(const WatchState& state) {
    if (all_timeline_changes_ != state.changes()) {
        all_timeline_.update(state);
        all_timeline_changes_ = state.changes();
    }
    return all_timeline_.rows();
}

// Keys and contents go together, since a key left behind would vouch for an emptied list. Move
// assignment calls this and is noexcept, so an exception escaping from here would end the program.
void ViewCache::clear() {
    timeline_key_.reset();
    timeline_ = TimelineRows();
    all_timeline_changes_.reset();
    all_timeline_.clear();
    report_.clear();
    calls_key_.reset();
    calls_.clear();
    runs_key_.reset();
    runs_.clear();
    all_runs_changes_.reset();
    all_runs_.clear();
    latency_of_.reset();
    latency_ = LatencyShape();
}

}  // namespace vw
