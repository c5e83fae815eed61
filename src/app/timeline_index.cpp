#include "app/timeline_index.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

#include "text/total_order.hpp"

namespace vw {

namespace {

// How many records ahead a walk asks for the fields it reads: each lies apart on the heap, and
// memory answers in about the time a few dozen rows take.
constexpr std::size_t prefetch_ahead = 32;

// A row reads the start, whether there is an outcome and its end or seconds: the last fields of
// the outcome and the start lie side by side, within a few dozen bytes of the start.
template <typename Record>
void prefetch(const RecordList<Record>& list, std::size_t i) {
    if (i + prefetch_ahead < list.size()) {
        const auto* started = reinterpret_cast<const char*>(&list[i + prefetch_ahead].started);
        __builtin_prefetch(started - 32);
        __builtin_prefetch(started + 8);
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

bool TimelineIndex::merge_in_order(const WatchState& state) {
    const RecordList<CallRecord> calls = state.calls();
    const RecordList<AgentRun> runs = state.runs();
    std::vector<TimelineRow>& rows = rows_.rows_;
    rows.clear();
    rows.reserve(calls.size() + runs.size());
    call_at_.resize(calls.size());
    run_at_.resize(runs.size());
    std::size_t c = 0;
    std::size_t r = 0;
    std::optional<TimelineRow> call;
    std::optional<TimelineRow> run;
    std::optional<std::size_t> last_call;  // where the last call and run taken went
    std::optional<std::size_t> last_run;
    while (true) {
        if (!call && c < calls.size()) {
            prefetch(calls, c);
            call = timeline_row(calls[c]);
        }
        if (!run && r < runs.size()) {
            prefetch(runs, r);
            run = timeline_row(runs[r]);
        }
        if (!call && !run) break;
        const auto at = static_cast<std::uint32_t>(rows.size());
        if (call && (!run || !timeline_before(*run, *call))) {
            if (last_call && !timeline_before(rows[*last_call], *call)) return false;
            call_at_[c++] = at;
            rows.push_back(*call);
            call.reset();
            last_call = at;
        } else {
            if (last_run && !timeline_before(rows[*last_run], *run)) return false;
            run_at_[r++] = at;
            rows.push_back(*run);
            run.reset();
            last_run = at;
        }
    }
    rows_.calls_ = calls.size();
    rows_.reach_from(0);
    return true;
}

void TimelineIndex::rebuild(const WatchState& state) {
    // Both lists nearly always come in start order: merged as they are read.
    if (merge_in_order(state)) return;
    // Otherwise every row sorted at once: the order is total, so this is the merge of the two
    // lists each sorted, and a row's place in its list is kept through the sort.
    const RecordList<CallRecord> calls = state.calls();
    const RecordList<AgentRun> runs = state.runs();
    std::vector<TimelineRow> all;
    all.reserve(calls.size() + runs.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        prefetch(calls, i);
        all.push_back(timeline_row(calls[i]));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        prefetch(runs, i);
        all.push_back(timeline_row(runs[i]));
    }
    std::vector<std::uint32_t> order(all.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return timeline_before(all[a], all[b]); });

    std::vector<TimelineRow>& rows = rows_.rows_;
    rows.clear();
    rows.reserve(all.size());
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
        if (!refresh(run_at_[moves[k]], timeline_row(runs[moves[k]]))) return false;
    }

    // The new calls and runs, appended when they all start after the last row.
    fresh_.clear();
    for (std::size_t i = call_at_.size(); i < calls.size(); ++i) {
        fresh_.emplace_back(timeline_row(calls[i]), static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = run_at_.size(); i < runs.size(); ++i) fresh_.emplace_back(timeline_row(runs[i]), 0u);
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
