// Open calls and runs, and the ends made up for them.
#include "state/open_work.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace vw {

namespace {

void count_one(std::uint32_t& n) {
    // Stops at the largest value instead of wrapping to 0.
    if (n < std::numeric_limits<std::uint32_t>::max()) ++n;
}

}  // namespace

void OpenWork::note(const Event& event) {
    switch (event.kind) {
        // A second start under a key still open replaces the entry, with a new start time, a zero
        // count and a later place in the order.
        case EventKind::CallStart: calls_[event.key] = Open{event.t, 0, next_order_++}; break;
        case EventKind::CallAttempt:
            // An attempt for a key that is not open is ignored; indexing with [] here would open a
            // call that never started.
            if (auto it = calls_.find(event.key); it != calls_.end()) count_one(it->second.count);
            break;
        case EventKind::CallEnd: calls_.erase(event.key); break;
        case EventKind::AgentStart: runs_[event.key] = Open{event.t, 0, next_order_++}; break;
        case EventKind::AgentStep:
            if (auto it = runs_.find(event.key); it != runs_.end()) count_one(it->second.count);
            break;
        case EventKind::AgentEnd: runs_.erase(event.key); break;
        case EventKind::AgentReply:
        case EventKind::AgentTool: break;
    }
}

std::vector<Event> OpenWork::end_all(double t, std::string_view error) {
    struct Pending {
        std::uint64_t order;
        Event event;
    };
    std::vector<Pending> pending;
    pending.reserve(calls_.size() + runs_.size());
    auto end = [&](EventKind kind, const std::string& key, const Open& open) -> Event& {
        Event& e = pending.emplace_back(Pending{open.order, Event()}).event;
        e.kind = kind;
        e.key = key;
        e.t = t;
        e.ok = false;
        e.seconds = t - open.started;
        e.error = std::string(error);
        return e;
    };
    for (const auto& [key, open] : calls_) {
        Event& e = end(EventKind::CallEnd, key, open);
        e.attempts = open.count;
        // Adds the attempt still being waited for: a call with 2 attempts noted ends with 3.
        count_one(e.attempts);
    }
    for (const auto& [key, open] : runs_) end(EventKind::AgentEnd, key, open).steps = open.count;
    calls_.clear();
    runs_.clear();
    // The hash maps give no useful order, so the start order is restored here. Calls and runs draw
    // from one counter, so no two orders are equal and an unstable sort is enough.
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.order < b.order; });
    std::vector<Event> out;
    out.reserve(pending.size());
    for (Pending& p : pending) out.push_back(std::move(p.event));
    return out;
}

}  // namespace vw
