// The hand-back of used memory to the thread that made it.
#include "source/recycling.hpp"

#include <utility>

#include "source/batch_queue.hpp"

namespace vw {

namespace {

// Vectors of either kind held at most: as many as the batches that may wait decoded.
constexpr std::size_t held_at_most = 3;

}  // namespace

void Recycling::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
}

void Recycling::close() {
    std::vector<std::vector<Event>> events;
    std::vector<std::vector<CallRecord>> calls;
    std::lock_guard lock(mutex_);
    open_ = false;
    events.swap(events_);
    calls.swap(calls_);
}

void Recycling::give_events(std::vector<Event>& events) {
    if (events.capacity() < batch_lines) return;
    std::lock_guard lock(mutex_);
    if (open_ && events_.size() < held_at_most) events_.push_back(std::move(events));
}

void Recycling::give_calls(std::vector<CallRecord>&& calls) {
    if (calls.empty()) return;
    std::vector<CallRecord> freed_here(std::move(calls));
    std::lock_guard lock(mutex_);
    if (open_ && calls_.size() < held_at_most) calls_.push_back(std::move(freed_here));
}

std::vector<Event> Recycling::reuse_events() {
    std::vector<Event> out;
    std::lock_guard lock(mutex_);
    if (!events_.empty()) {
        out.swap(events_.back());
        events_.pop_back();
    }
    return out;
}

std::vector<std::vector<CallRecord>> Recycling::take_calls() {
    std::vector<std::vector<CallRecord>> out;
    std::lock_guard lock(mutex_);
    out.swap(calls_);
    return out;
}

}  // namespace vw
