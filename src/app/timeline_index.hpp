// The Timeline's rows of every call and run, kept up to date as the state changes rather than
// made again: new calls and runs that start after the last row are appended, changed rows are
// refreshed in place, and anything else (a row out of start order, a compaction) builds afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/timeline_rows.hpp"
#include "state/watch_state.hpp"

namespace vw {

class TimelineIndex {
public:
    // The rows equal to TimelineRows(state, std::nullopt, false, {}). `state` must be the one used
    // before, changed only through apply_event and set_now, or clear() comes first.
    const TimelineRows& update(const WatchState& state);
    const TimelineRows& rows() const { return rows_; }
    void clear();

private:
    void rebuild(const WatchState& state);
    // The rebuild when the calls and the runs each come in start order; false when they do not.
    bool merge_in_order(const WatchState& state);
    // The rebuild whatever the order.
    void sort_all(const WatchState& state);
    // Brings the rows up to date after appends and in-place changes; false when it cannot.
    bool catch_up(const WatchState& state);

    static constexpr std::uint32_t nowhere = UINT32_MAX;
    using Fresh = std::pair<TimelineRow, std::uint32_t>;  // a new row, and a call's place in the list

    bool built_ = false;
    std::uint64_t seen_dropped_ = 0;  // the state's dropped_calls() when last brought up to date
    std::size_t seen_moves_ = 0;      // of its run_moves()
    TimelineRows rows_;
    std::vector<std::uint32_t> call_at_;  // the row of each listed call, in the state's list order
    std::vector<std::uint32_t> run_at_;   // the row of each run, by its order
    std::vector<Fresh> fresh_;            // reused for the rows appended in one step
    std::vector<TimelineRow> call_rows_;  // reused by a rebuild: the rows of each list to merge
    std::vector<TimelineRow> run_rows_;
};

}  // namespace vw
