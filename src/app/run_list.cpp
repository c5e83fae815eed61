#include "app/run_list.hpp"
#include "text/total_order.hpp"

#include <algorithm>

namespace vw {

namespace {

// The order of ended_: the reverse of the list's.
bool ended_less(std::int64_t key_a, std::uint64_t order_a, std::int64_t key_b, std::uint64_t order_b) {
    if (key_a != key_b) return key_a < key_b;
    // Orders 3 and 5 with equal starts are stored as 5, 3 and so listed as 3, 5.
    return order_a > order_b;
}

// Beyond this many moves since the last update, sorting every run again costs less.
constexpr std::size_t rebuild_above = 256;

}  // namespace

void RunList::clear() {
    ended_.clear();
    placed_.clear();
    seen_moves_ = 0;
    built_ = false;
    list_.clear();
}

void RunList::rebuild(const WatchState& state) {
    ended_.clear();
    const RecordList<AgentRun> runs = state.runs();
    // Whether each run has ended and when it started, from what the state keeps by run order: the
    // runs themselves lie apart on the heap and are not read.
    const std::vector<RunSpan>& spans = state.run_spans();
    placed_.assign(runs.size(), std::nullopt);
    for (std::size_t order = 0; order < runs.size(); ++order) {
        if (spans[order].running) continue;
        const std::int64_t key = total_order_key(spans[order].start);
        ended_.push_back(Ended{key, order, &runs[order]});
        placed_[order] = key;
    }
    const auto less = [](const Ended& a, const Ended& b) {
        return ended_less(a.started_key, a.order, b.started_key, b.order);
    };
    // Runs are nearly always found in the order they started.
    if (!std::is_sorted(ended_.begin(), ended_.end(), less)) std::sort(ended_.begin(), ended_.end(), less);
}

void RunList::take_out(std::uint64_t order) {
    std::optional<std::int64_t>& placed = placed_[order];
    if (!placed) return;
    const auto it = std::lower_bound(
        ended_.begin(), ended_.end(), Ended{*placed, order, nullptr},
        [](const Ended& a, const Ended& b) { return ended_less(a.started_key, a.order, b.started_key, b.order); });
    if (it != ended_.end() && it->order == order) ended_.erase(it);
    placed.reset();
}

void RunList::put(const AgentRun& run) {
    const Ended entry{total_order_key(run.started), run.order, &run};
    const auto less = [](const Ended& a, const Ended& b) {
        return ended_less(a.started_key, a.order, b.started_key, b.order);
    };
    // A run that sorts after the last one is appended without shifting the others.
    if (ended_.empty() || less(ended_.back(), entry)) {
        ended_.push_back(entry);
    } else {
        ended_.insert(std::upper_bound(ended_.begin(), ended_.end(), entry, less), entry);
    }
    placed_[run.order] = entry.started_key;
}

const std::vector<const AgentRun*>& RunList::update(const WatchState& state) {
    const std::vector<std::uint64_t>& moves = state.run_moves();
    // 256 new moves are still placed one by one; 257 cause a rebuild.
    if (!built_ || moves.size() - seen_moves_ > rebuild_above) {
        rebuild(state);
        built_ = true;
    } else {
        placed_.resize(state.runs().size());
        for (std::size_t i = seen_moves_; i < moves.size(); ++i) {
            const AgentRun& run = state.runs()[moves[i]];
            // Taking the run out first keeps one that moved twice from being listed twice.
            take_out(run.order);
            if (!run.running()) put(run);
        }
    }
    seen_moves_ = moves.size();

    // The running ones are few: sorted afresh each time.
    list_.clear();
    list_.reserve(state.running_runs().size() + ended_.size());
    for (const auto& [order, run] : state.running_runs()) list_.push_back(run);
    std::stable_sort(list_.begin(), list_.end(), [](const AgentRun* a, const AgentRun* b) {
        return total_order_key(a->started) > total_order_key(b->started);
    });
    for (auto it = ended_.rbegin(); it != ended_.rend(); ++it) list_.push_back(it->run);
    return list_;
}

}  // namespace vw
