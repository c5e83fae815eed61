#include "app/timeline_index.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "text/total_order.hpp"

namespace vw {

namespace {

// How many records ahead a walk asks for the fields it reads: each lies apart on the heap, and
// memory answers in about the time a few dozen rows take.
constexpr std::size_t prefetch_ahead = 32;

// A call's row reads its start, whether there is an outcome and its seconds: those lie side by
// side, the seconds 24 bytes before the start.
void prefetch(const RecordList<CallRecord>& calls, std::size_t i) {
    if (i + prefetch_ahead < calls.size()) {
        const auto* started = reinterpret_cast<const char*>(&calls[i + prefetch_ahead].started);
        __builtin_prefetch(started - 24);
        __builtin_prefetch(started);
    }
}

// The same numbers, bit for bit: a row that did not change is left alone.
bool same(double a, double b) { return total_order_key(a) == total_order_key(b); }

}  // namespace

void TimelineIndex::clear() {
    built_ = false;
    seen_dropped_ = 0;
    seen_moves_ = 0;
    rows_ = TimelineRows();
    call_at_.clear();
    run_at_.clear();
    fresh_.clear();
}

const TimelineRows& TimelineIndex::update(const WatchState& state) {
    if (!built_ || !catch_up(state)) rebuild(state);
    built_ = true;
    seen_dropped_ = state.dropped_calls();
    seen_moves_ = state.run_moves().size();
    return rows_;
}

namespace {

// A copy of `from` made field by field: a copy of the whole row just made would wait on the
// stores of its parts.
void copy_row(TimelineRow& to, const TimelineRow& from) {
    to.start = from.start;
    to.end = from.end;
    to.open = from.open;
    to.call = from.call;
    to.run = from.run;
}

// The rows `row_of(i)` for i from `from` to `to`, appended to `out`; false when two are not in
// start order.
template <typename RowOf>
bool read_rows(std::size_t from, std::size_t to, RowOf row_of, std::vector<TimelineRow>& out) {
    const std::size_t first = out.size();
    out.resize(first + to - from);
    bool in_order = true;
    for (std::size_t i = from; i < to; ++i) {
        TimelineRow& row = out[first + i - from];
        copy_row(row, row_of(i));
        if (i > from) in_order &= timeline_before((&row)[-1], row);
    }
    return in_order;
}

// The row of the listed call at `i`, asking ahead for the calls that follow: each lies apart on
// the heap, and the walk over them is bound by memory.
auto call_rows_of(const RecordList<CallRecord>& calls) {
    return [calls](std::size_t i) {
        prefetch(calls, i);
        return timeline_row(calls[i]);
    };
}

// The row of the run at `i`, from what the state keeps of its time: the run itself is not read.
auto run_rows_of(const WatchState& state) {
    return [runs = state.runs(), &spans = state.run_spans()](std::size_t i) { return timeline_row(runs[i], spans[i]); };
}

}  // namespace

void TimelineIndex::rebuild(const WatchState& state) {
    if (!merge_in_order(state)) sort_all(state);
}

bool TimelineIndex::merge_in_order(const WatchState& state) {
    const RecordList<CallRecord> calls = state.calls();
    const RecordList<AgentRun> runs = state.runs();
    const auto call_row = call_rows_of(calls);
    const auto run_row = run_rows_of(state);
    call_rows_.clear();
    if (!read_rows(0, calls.size(), call_row, call_rows_)) return false;
    const std::size_t total = calls.size() + runs.size();
    rows_.rows_.resize(total);
    rows_.reach_.resize(total);
    rows_.breaks_.resize(total);
    call_at_.resize(calls.size());
    run_at_.resize(runs.size());
    // Written through plain pointers: a store through one of the vectors' own could otherwise
    // change where the others point, and each would be read again at every row.
    TimelineRow* const rows = rows_.rows_.data();
    double* const reach = rows_.reach_.data();
    std::uint32_t* const breaks = rows_.breaks_.data();
    std::uint32_t* const call_at = call_at_.data();
    std::uint32_t* const run_at = run_at_.data();
    // The latest end so far, and the breaks, worked out as the rows are placed (as reach_from does).
    std::size_t break_count = 0;
    double latest = -std::numeric_limits<double>::infinity();
    std::uint32_t at = 0;
    const auto place = [&](const TimelineRow& row) {
        copy_row(rows[at], row);
        breaks[break_count] = at;
        if (reach_past(latest, row) && at > 0) ++break_count;
        reach[at] = latest;
        return at++;
    };
    // Calls are compacted away and runs are not: most runs start before the first listed call,
    // and those are placed as they are read. Between two runs, and between a run and the first
    // call, the starts alone decide the order: at equal starts a call comes first, and runs come
    // by their order.
    const RunSpan* const spans = state.run_spans().data();
    const std::int64_t first_call =
        call_rows_.empty() ? std::numeric_limits<std::int64_t>::max() : total_order_key(call_rows_.front().start);
    std::int64_t last_run = std::numeric_limits<std::int64_t>::min();
    std::size_t r = 0;
    for (; r < runs.size(); ++r) {
        const std::int64_t start = total_order_key(spans[r].start);
        if (start >= first_call) break;
        if (start < last_run) return false;
        last_run = start;
        run_at[r] = place(timeline_row(runs[r], spans[r]));
    }
    run_rows_.clear();
    if (!read_rows(r, runs.size(), run_row, run_rows_)) return false;
    if (r > 0 && !run_rows_.empty() && !timeline_before(rows[at - 1], run_rows_.front())) return false;
    // The rest merged.
    const TimelineRow* const call_rows = call_rows_.data();
    const TimelineRow* const run_rows = run_rows_.data();
    std::size_t c = 0;
    std::size_t k = 0;
    while (c < calls.size() && r + k < runs.size()) {
        if (!timeline_before(run_rows[k], call_rows[c])) {
            call_at[c] = place(call_rows[c]);
            ++c;
        } else {
            run_at[r + k] = place(run_rows[k]);
            ++k;
        }
    }
    for (; c < calls.size(); ++c) call_at[c] = place(call_rows[c]);
    for (; r + k < runs.size(); ++k) run_at[r + k] = place(run_rows[k]);
    rows_.breaks_.resize(break_count);
    rows_.calls_ = calls.size();
    return true;
}

void TimelineIndex::sort_all(const WatchState& state) {
    // Every row sorted at once: the order is total, so this is the merge of the two lists each
    // sorted, and a row's place in its list is kept through the sort.
    const RecordList<CallRecord> calls = state.calls();
    const RecordList<AgentRun> runs = state.runs();
    std::vector<TimelineRow> all;
    read_rows(0, calls.size(), call_rows_of(calls), all);
    read_rows(0, runs.size(), run_rows_of(state), all);
    std::vector<std::uint32_t> order(all.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return timeline_before(all[a], all[b]); });
    std::vector<TimelineRow>& rows = rows_.rows_;
    rows.clear();
    rows.reserve(all.size());
    rows_.breaks_.clear();
    call_at_.assign(calls.size(), nowhere);
    run_at_.assign(runs.size(), nowhere);
    for (const std::uint32_t listed : order) {
        const auto at = static_cast<std::uint32_t>(rows.size());
        if (listed < calls.size()) {
            call_at_[listed] = at;
        } else {
            run_at_[listed - calls.size()] = at;
        }
        rows.push_back(all[listed]);
    }
    rows_.calls_ = calls.size();
    rows_.reach_from(0);
}

bool TimelineIndex::catch_up(const WatchState& state) {
    // Compaction takes calls out of the middle of the rows: made again, which happens in steps.
    if (state.dropped_calls() != seen_dropped_) return false;
    const RecordList<CallRecord> calls = state.calls();
    const RecordList<AgentRun> runs = state.runs();
    if (calls.size() < call_at_.size() || runs.size() < run_at_.size()) return false;
    std::vector<TimelineRow>& rows = rows_.rows_;
    std::size_t changed_from = rows.size();
    // A changed row keeps its place when its start stays; one whose start moved is placed afresh.
    const auto refresh = [&](std::uint32_t at, const TimelineRow& now) {
        TimelineRow& row = rows[at];
        if (!same(row.start, now.start)) return false;
        if (row.open != now.open || !same(row.end, now.end)) {
            row = now;
            changed_from = std::min<std::size_t>(changed_from, at);
        }
        return true;
    };
    // Every listed call is looked at (compaction keeps them few): any event may change one.
    for (std::size_t i = 0; i < call_at_.size(); ++i) {
        prefetch(calls, i);
        const CallRecord& call = calls[i];
        if (rows[call_at_[i]].call != &call || !refresh(call_at_[i], timeline_row(call))) return false;
    }
    // A run changes only where the state notes that it moved.
    const std::vector<std::uint64_t>& moves = state.run_moves();
    for (std::size_t k = seen_moves_; k < moves.size(); ++k) {
        if (moves[k] >= run_at_.size()) continue;  // new: appended below
        if (!refresh(run_at_[moves[k]], timeline_row(runs[moves[k]], state.run_spans()[moves[k]]))) return false;
    }

    // The new calls and runs, appended when they all start after the last row.
    fresh_.clear();
    for (std::size_t i = call_at_.size(); i < calls.size(); ++i) {
        fresh_.emplace_back(timeline_row(calls[i]), static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = run_at_.size(); i < runs.size(); ++i) {
        fresh_.emplace_back(timeline_row(runs[i], state.run_spans()[i]), 0u);
    }
    const auto before = [](const Fresh& a, const Fresh& b) { return timeline_before(a.first, b.first); };
    if (!std::is_sorted(fresh_.begin(), fresh_.end(), before)) std::sort(fresh_.begin(), fresh_.end(), before);
    if (!fresh_.empty() && !rows.empty() && !timeline_before(rows.back(), fresh_.front().first)) return false;
    call_at_.resize(calls.size(), nowhere);
    run_at_.resize(runs.size(), nowhere);
    changed_from = std::min(changed_from, rows.size());
    for (const auto& [row, listed] : fresh_) {
        const auto at = static_cast<std::uint32_t>(rows.size());
        if (row.call != nullptr) {
            call_at_[listed] = at;
            ++rows_.calls_;
        } else {
            run_at_[row.run->order] = at;
        }
        rows.push_back(row);
    }
    if (changed_from < rows.size()) rows_.reach_from(changed_from);
    return true;
}

}  // namespace vw
