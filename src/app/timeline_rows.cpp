#include "app/timeline_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/search.hpp"
#include "app/selection_lists.hpp"
#include "text/total_order.hpp"

namespace vw {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Two doubles worked on at once, each as alone.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

}  // namespace

TimelineRows::TimelineRows(const WatchState& state, const std::optional<std::string>& function_filter,
                           bool failures_only, std::string_view search) {
    const FoldedSearch found(search);
    rows_.reserve(state.calls().size() + (function_filter ? 0 : state.runs().size()));
    for (const CallRecord& call : state.calls()) {
        if (function_filter && call.function != *function_filter) continue;
        if (failures_only && !call_failed_or_retried(call)) continue;
        if (!call_found(call, found)) continue;
        rows_.push_back(timeline_row(call));
    }
    if (!function_filter) {
        for (const AgentRun& run : state.runs()) {
            if (failures_only && !run_failed_or_denied(run)) continue;
            if (!run_found(run, found)) continue;
            rows_.push_back(timeline_row(run));
        }
    }
    // Calls and runs each come nearly in start order: a merge of the two, unless one is not.
    const auto runs_from = std::find_if(rows_.begin(), rows_.end(), [](const TimelineRow& r) { return r.run; });
    calls_ = static_cast<std::size_t>(runs_from - rows_.begin());
    if (std::is_sorted(rows_.begin(), runs_from, timeline_before) &&
        std::is_sorted(runs_from, rows_.end(), timeline_before)) {
        std::inplace_merge(rows_.begin(), runs_from, rows_.end(), timeline_before);
    } else {
        std::stable_sort(rows_.begin(), rows_.end(), timeline_before);
    }
    reach_from(0);
}

void TimelineRows::reach_from(std::size_t from) {
    reach_.resize(rows_.size());
    breaks_.erase(std::lower_bound(breaks_.begin(), breaks_.end(), from), breaks_.end());
    double reach = from > 0 ? reach_[from - 1] : -infinity;
    for (std::size_t i = from; i < rows_.size(); ++i) {
        if (reach_past(reach, rows_[i]) && i > 0) breaks_.push_back(static_cast<std::uint32_t>(i));
        reach_[i] = reach;
    }
}

std::size_t TimelineRows::next_break_after(std::size_t i) const {
    const auto at = std::upper_bound(breaks_.begin(), breaks_.end(), i);
    return at == breaks_.end() ? rows_.size() : *at;
}

std::pair<std::size_t, std::size_t> TimelineRows::around(double from, double to) const {
    const auto first = std::lower_bound(reach_.begin(), reach_.end(), from);
    const auto last =
        std::upper_bound(rows_.begin(), rows_.end(), total_order_key(to),
                         [](std::int64_t t, const TimelineRow& r) { return t < total_order_key(r.start); });
    const auto a = static_cast<std::size_t>(first - reach_.begin());
    const auto b = static_cast<std::size_t>(last - rows_.begin());
    return {std::min(a, b), b};
}

std::size_t TimelineRows::first_from(double t) const {
    const auto at =
        std::lower_bound(rows_.begin(), rows_.end(), total_order_key(t),
                         [](const TimelineRow& r, std::int64_t key) { return total_order_key(r.start) < key; });
    return static_cast<std::size_t>(at - rows_.begin());
}

std::optional<std::size_t> TimelineRows::position(const RowKey& key) const {
    if (key.kind != RowKey::Kind::Call && key.kind != RowKey::Kind::Run) return std::nullopt;
    const bool call = key.kind == RowKey::Kind::Call;
    const auto matches = [&](const TimelineRow& r) {
        return call ? r.call != nullptr && r.call->key == key.text : r.run != nullptr && r.run->key == key.text;
    };
    // The newest rows are the usual selection: looked for from the end.
    for (std::size_t i = rows_.size(); i-- > 0;) {
        if (matches(rows_[i])) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> current_timeline_position(const TimelineRows& rows, const std::optional<RowKey>& selected) {
    if (rows.empty()) return std::nullopt;
    if (selected) {
        if (const auto at = rows.position(*selected)) return at;
    }
    return rows.size() - 1;
}

Concurrency concurrency(const TimelineRows& rows, const ColumnMap& map, double from, double now,
                        const ConcurrencyHistogram* dropped) {
    const std::uint16_t columns = map.columns();
    Concurrency out;
    out.level.assign(columns, 0.0);
    std::vector<double> starts(columns + 1u, 0.0);  // full columns from here on, as a difference
    const double window_start = map.time_at(0);
    const double window_end = map.time_at(columns);
    const auto [first, last] = rows.around(window_start, window_end);
    // Rows in start order fall in the same column hundreds at a time: that column's level is held
    // in a register, which adds the same values in the same order as memory would.
    std::size_t held = columns;  // none
    double held_level = 0;
    const auto add_at_start = [&](std::size_t column, double seconds) {
        if (column != held) {
            if (held < columns) out.level[held] = held_level;
            held = column;
            held_level = out.level[column];
        }
        held_level += seconds;
    };
    for (std::size_t i = first; i < last; ++i) {
        const TimelineRow& r = rows.rows()[i];
        // Both ends' columns in one division of a pair: each the same double column_of gives.
        const Pair ends = (Pair{r.start, r.end_at(now)} - map.start()) / map.seconds_per_column();
        const double c0 = std::max(0.0, ends[0]);
        const double c1 = std::min<double>(columns, ends[1]);
        if (!(c1 > c0)) continue;
        const auto i0 = static_cast<std::size_t>(c0);
        const auto i1 = std::min<std::size_t>(static_cast<std::size_t>(c1), columns - 1u);
        if (i0 == i1) {
            add_at_start(i0, c1 - c0);
            continue;
        }
        add_at_start(i0, static_cast<double>(i0 + 1) - c0);
        out.level[i1] += c1 - static_cast<double>(i1);  // a later column than the one held
        starts[i0 + 1] += 1;
        starts[i1] -= 1;
    }
    if (held < columns) out.level[held] = held_level;
    double full = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        full += starts[c];
        double& level = out.level[c];
        const double t0 = map.time_at(static_cast<double>(c));
        const double t1 = map.time_at(static_cast<double>(c + 1));
        level += full;
        if (dropped != nullptr && !dropped->empty()) {
            level += dropped->seconds_between(t0, t1) / map.seconds_per_column();
        }
        // Columns wholly before what is known, or after now, tell nothing.
        if (t1 <= from || t0 >= now) {
            level = -1;
            continue;
        }
        if (level < 1e-9) level = 0;
        out.peak = std::max(out.peak, level);
    }
    return out;
}

std::optional<Gap> longest_gap(const TimelineRows& rows, const TimeWindow& window, double from, double now,
                               double shortest, std::span<const TimeSpan> dropped) {
    const double lo = std::max(window.start, from);
    const double hi = std::min(window.end(), now);
    if (!(hi > lo)) return std::nullopt;
    std::optional<Gap> best;
    const auto consider = [&](double start, double end) {
        if (end > start && end - start >= shortest && (!best || end - start > best->seconds)) {
            best = Gap{start, end - start};
        }
    };
    // The rows and the dropped spans, each in start order, taken as one: whatever starts within
    // what is covered so far is taken in whole, and the next start beyond it ends a gap.
    const std::pair<std::size_t, std::size_t> shown = rows.around(lo, hi);
    const std::size_t last = shown.second;  // not a structured binding: the lambda below uses it
    const std::vector<TimelineRow>& all = rows.rows();
    std::size_t i = shown.first;
    // The dropped spans are disjoint and by start, so by end too: the first that reaches `lo`.
    auto seg = std::partition_point(dropped.begin(), dropped.end(), [lo](const TimeSpan& s) { return s.end < lo; });
    double covered = lo;  // nothing is known to be idle before this
    // Takes in every row and span that starts by `covered`, and what those reach in turn. The rows
    // before `first` end before `lo`, so the reach of a position counts only what is covered.
    const auto take_in_covered = [&] {
        bool grew = true;
        while (grew && covered < hi) {
            grew = false;
            while (i < last && all[i].start <= covered) {
                // The rows up to the first one starting after `covered`, then those that follow
                // them without a break.
                const auto after = std::partition_point(all.begin() + static_cast<std::ptrdiff_t>(i),
                                                        all.begin() + static_cast<std::ptrdiff_t>(last),
                                                        [&](const TimelineRow& r) { return r.start <= covered; });
                i = static_cast<std::size_t>(after - all.begin());
                covered = std::max(covered, rows.reach_at(i - 1));
                if (i < last && all[i].start <= covered) {
                    i = std::min(rows.next_break_after(i), last);
                    covered = std::max(covered, rows.reach_at(i - 1));
                }
                grew = true;
            }
            const auto past =
                std::partition_point(seg, dropped.end(), [&](const TimeSpan& s) { return s.start <= covered; });
            if (past != seg) {
                covered = std::max(covered, (past - 1)->end);
                seg = past;
                grew = true;
            }
        }
    };
    while (true) {
        take_in_covered();
        if (covered >= hi) break;
        const bool row_next = i < last && (seg == dropped.end() || all[i].start <= seg->start);
        double start = 0;
        if (row_next) {
            start = all[i].start;
        } else if (seg != dropped.end() && seg->start < hi) {
            start = seg->start;
        } else {
            break;
        }
        consider(covered, std::min(start, hi));
        covered = start;  // taken in with what it covers on the next turn
    }
    if (covered < hi) consider(covered, hi);
    return best;
}

}  // namespace vw
