#include "state/slowest.hpp"

#include <cmath>

#include "state/watch_state.hpp"

namespace vw {

void SlowestTally::remove(std::optional<Key>& held) {
    if (held) ended_.erase(*held);
    held.reset();
}

void SlowestTally::put(std::optional<Key>& held, double seconds, std::uint64_t position, Slowest record) {
    remove(held);
    if (std::isnan(seconds)) return;
    // -0 and +0 compare equal in the walk: one key for both, the record keeping its own.
    held = Key{seconds == 0 ? 0.0 : seconds, position};
    ended_.emplace(*held, record);
}

void SlowestTally::update_call(const CallRecord& call, std::uint64_t call_order) {
    std::optional<Key>& held = call_keys_[call_order];
    if (!call.outcome) {
        remove(held);
        return;
    }
    put(held, call.outcome->seconds, call_order, Slowest{&call, nullptr, call.outcome->seconds});
}

void SlowestTally::remove_call(std::uint64_t call_order) {
    const auto it = call_keys_.find(call_order);
    if (it == call_keys_.end()) return;
    remove(it->second);
    call_keys_.erase(it);
}

void SlowestTally::update_run(const AgentRun& run, std::uint64_t run_order) {
    if (run_keys_.size() <= run_order) run_keys_.resize(run_order + 1);
    std::optional<Key>& held = run_keys_[run_order];
    if (!run.outcome) {
        remove(held);
        return;
    }
    const double seconds = run.outcome->ended - run.started;
    put(held, seconds, run_position(run_order), Slowest{nullptr, &run, seconds});
}

std::optional<Slowest> SlowestTally::slowest(double now, const OpenCalls& calls, const OpenRuns& runs,
                                             const CallRecord* last_call, const AgentRun* last_run) const {
    std::optional<Slowest> best;
    std::optional<Key> best_key;
    if (!ended_.empty()) {
        best_key = ended_.rbegin()->first;
        best = ended_.rbegin()->second;
    }
    const auto offer = [&](double seconds, std::uint64_t position, Slowest record) {
        if (std::isnan(seconds)) return;
        if (!best_key || seconds > best_key->first || (seconds == best_key->first && position > best_key->second)) {
            best_key = Key{seconds, position};
            best = record;
        }
    };
    for (const auto& [order, call] : calls) {
        const double d = now - call->started;
        offer(d, order, Slowest{call, nullptr, d});
    }
    for (const auto& [order, run] : runs) {
        const double d = now - run->started;
        offer(d, run_position(order), Slowest{nullptr, run, d});
    }
    if (best) return best;
    // No time is a number: each record took the place of the one before.
    if (last_run != nullptr) return Slowest{nullptr, last_run, run_duration(*last_run, now)};
    if (last_call != nullptr) {
        const double d = last_call->outcome ? last_call->outcome->seconds : now - last_call->started;
        return Slowest{last_call, nullptr, d};
    }
    return std::nullopt;
}

}  // namespace vw
