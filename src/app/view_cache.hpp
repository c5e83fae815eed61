// What the screens take from the whole run, kept against the state's change count so that a frame
// with nothing new rebuilds none of it: the run report, the Calls, Agents and Timeline screens'
// lists, and the latency shape of the function the Calls screen lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_list.hpp"
#include "app/timeline_index.hpp"
#include "app/timeline_rows.hpp"
#include "state/latency_shape.hpp"
#include "state/watch_state.hpp"
#include "summary/report_cache.hpp"

namespace vw {

class ViewCache {
public:
    ViewCache() = default;
    // Never copied. An App moves with its state, whose records the lists point into: a moved
    // cache starts empty rather than trust pointers into the state it came from.
    ViewCache(const ViewCache&) = delete;
    ViewCache& operator=(const ViewCache&) = delete;
    ViewCache(ViewCache&& /*moved*/) noexcept {}
    ViewCache& operator=(ViewCache&& /*moved*/) noexcept {
        clear();
        return *this;
    }

    // Each equal to what its builder gives for the state as it stands (build_report, and
    // visible_calls, visible_runs and the TimelineRows of the state). `state` must be the one used
    // before, changed only through apply_event and set_now, or clear() comes first.
    const ReportLines& report(const WatchState& state, std::string_view suffix, bool show_wall_time,
                              FunctionOrder order = FunctionOrder::FirstSeen, std::uint64_t skipped_lines = 0,
                              std::size_t width = 0, const SideFigures* baseline = nullptr);
    const std::vector<const CallRecord*>& calls(const WatchState& state,
                                                const std::optional<std::string>& function_filter, bool failures_only,
                                                std::string_view search = {});
    const std::vector<const AgentRun*>& runs(const WatchState& state, bool failures_only, std::string_view search = {});
    // The latency shape of `function`'s durations as they stand, caught up with the calls that
    // ended since the last frame rather than sorted again.
    const LatencyShape& latency(const FunctionStats& function);
    const TimelineRows& timeline(const WatchState& state, const std::optional<std::string>& function_filter,
                                 bool failures_only, std::string_view search = {});
    // The Timeline's rows with no filter and no search: what the lane counts. The same rows as
    // timeline() when that has none.
    const TimelineRows& all_timeline(const WatchState& state);

    void clear();

private:
    struct CallsKey {
        std::uint64_t changes = 0;
        std::optional<std::string> function_filter;
        bool failures_only = false;
        std::string search;

        // Whether a list kept under this key is the one asked for.
        bool same(std::uint64_t now, const std::optional<std::string>& function, bool failures,
                  std::string_view found) const {
            return changes == now && function_filter == function && failures_only == failures && search == found;
        }
    };
    struct RunsKey {
        std::uint64_t changes = 0;
        bool failures_only = false;
        std::string search;
    };

    ReportCache report_;
    std::optional<CallsKey> timeline_key_;
    TimelineRows timeline_;
    // Without a filter or a search the rows are kept up to date rather than made again.
    std::optional<std::uint64_t> all_timeline_changes_;
    TimelineIndex all_timeline_;
    std::optional<CallsKey> calls_key_;
    std::vector<const CallRecord*> calls_;
    std::optional<RunsKey> runs_key_;
    std::vector<const AgentRun*> runs_;
    // Without a filter or a search the list is kept up to date rather than sorted again.
    std::optional<std::uint64_t> all_runs_changes_;
    RunList all_runs_;
    std::optional<std::string> latency_of_;  // the function the shape is of
    LatencyShape latency_;
};

}  // namespace vw
