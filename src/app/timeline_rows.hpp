// The rows of the Timeline: every listed call and agent run that passes the filters, in start
// order, indexed so that a frame finds the rows of the window it shows without a pass over all of
// them; and what the window's rows and the calls no longer listed add up to, the calls and runs
// in flight per column and the longest stretch with none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/row_key.hpp"
#include "app/timeline_window.hpp"
#include "state/concurrency_histogram.hpp"
#include "state/span_union.hpp"
#include "state/watch_state.hpp"
#include "text/total_order.hpp"

namespace vw {

// One call or one run: exactly one of the two pointers is set.
struct TimelineRow {
    double start = 0;
    double end = 0;  // a call's start plus its seconds, a run's end; the start while it runs
    bool open = false;
    const CallRecord* call = nullptr;
    const AgentRun* run = nullptr;

    // An open row runs to now (never before its start).
    double end_at(double now) const { return open ? std::max(start, now) : end; }
    RowKey key() const { return call != nullptr ? RowKey::call(call->key) : RowKey::run(run->key); }
};

// Takes `row`, the one after those that reach up to `reach` (their latest end, infinity once one
// is open), into it: true when the row starts a break, after everything before it has ended.
inline bool reach_past(double& reach, const TimelineRow& row) {
    const bool starts_break = !(row.start <= reach);
    reach = std::max(reach, row.open ? std::numeric_limits<double>::infinity() : row.end);
    return starts_break;
}

// The row of a call or of a run as it stands.
inline TimelineRow timeline_row(const CallRecord& call) {
    TimelineRow row{call.started, call.started, call.in_flight(), &call, nullptr};
    if (call.outcome) row.end = call.started + std::max(0.0, call.outcome->seconds);
    return row;
}
inline TimelineRow timeline_row(const AgentRun& run) {
    TimelineRow row{run.started, run.started, run.running(), nullptr, &run};
    if (run.outcome) row.end = std::max(run.started, run.outcome->ended);
    return row;
}
// The same row from what the state keeps of the run's time (WatchState::run_spans), without
// reading the run.
inline TimelineRow timeline_row(const AgentRun& run, const RunSpan& span) {
    TimelineRow row{span.start, span.start, span.running, nullptr, &run};
    if (!span.running) row.end = std::max(span.start, span.ended);
    return row;
}
// The rows' order: by start (total order), calls before runs at equal starts, then by their order.
// Inline: rebuilding the rows compares every neighbour.
inline bool timeline_before(const TimelineRow& a, const TimelineRow& b) {
    // The records are read only at equal starts: each lies apart on the heap.
    const std::int64_t key_a = total_order_key(a.start);
    const std::int64_t key_b = total_order_key(b.start);
    if (key_a != key_b) return key_a < key_b;
    const bool run_a = a.call == nullptr;
    const bool run_b = b.call == nullptr;
    if (run_a != run_b) return run_b;
    return (run_a ? a.run->order : a.call->order) < (run_b ? b.run->order : b.call->order);
}

class TimelineIndex;

class TimelineRows {
public:
    TimelineRows() = default;
    // The calls of `state` (only those of `function_filter` when it is set, and then no runs) and
    // its runs; only the failed or retried ones with `failures_only`; only those the search finds.
    // Sorted by start (total order), calls before runs at equal starts, then by their order.
    TimelineRows(const WatchState& state, const std::optional<std::string>& function_filter, bool failures_only,
                 std::string_view search);

    const std::vector<TimelineRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // How many of the rows are calls (the rest are runs).
    std::size_t calls() const { return calls_; }

    // The positions [first, last) outside which every row ends before `from` or starts after `to`.
    std::pair<std::size_t, std::size_t> around(double from, double to) const;
    // The position of the row of `key`; none when it is not listed.
    std::optional<std::size_t> position(const RowKey& key) const;
    // The first row starting at `t` or later (size() when none does).
    std::size_t first_from(double t) const;
    // The latest end of the rows up to position `i`; infinity once an open row is among them.
    double reach_at(std::size_t i) const { return reach_[i]; }
    // The first position after `i` whose row starts after every row before it has ended (size()
    // when none does): the rows from `i` up to it leave no time between them uncovered.
    std::size_t next_break_after(std::size_t i) const;

private:
    friend class TimelineIndex;  // keeps the rows up to date in place

    // Makes reach_ and breaks_ true again from position `from` on.
    void reach_from(std::size_t from);

    std::vector<TimelineRow> rows_;
    std::vector<double> reach_;          // the latest end of the rows up to each position; open: infinity
    std::vector<std::uint32_t> breaks_;  // the positions whose row starts after the reach before it
    std::size_t calls_ = 0;
};

// The current row of the Timeline: the selected one when it is listed, else the newest (the last).
std::optional<std::size_t> current_timeline_position(const TimelineRows& rows, const std::optional<RowKey>& selected);

// Per column of `map`, the calls and runs in flight averaged over the column's time (a call in
// flight for half of it counts 0.5): the rows exactly, and the calls no longer listed from what
// `dropped` kept of them, spread evenly over a bucket where a column holds part of one. A column
// before `from` or after `now` gets a negative value: nothing is known of it. With the largest
// value.
struct Concurrency {
    std::vector<double> level;
    double peak = 0;
};
Concurrency concurrency(const TimelineRows& rows, const ColumnMap& map, double from, double now,
                        const ConcurrencyHistogram* dropped = nullptr);

// The longest stretch of the window, between `from` and `now`, with no row in flight and outside
// every span of `dropped` (the union of the calls no longer listed, by start), if one lasts
// `shortest` seconds or more (one column's time: shorter ones do not show).
struct Gap {
    double start = 0;
    double seconds = 0;

    bool operator==(const Gap&) const = default;
};
std::optional<Gap> longest_gap(const TimelineRows& rows, const TimeWindow& window, double from, double now,
                               double shortest = 0, std::span<const TimeSpan> dropped = {});

}  // namespace vw
