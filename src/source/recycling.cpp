// The hand-back of used memory to the thread that made it.
#include "source/recycling.hpp"

#include <utility>

namespace vw {

void Recycling::open(std::size_t batch, std::size_t held) {
    std::lock_guard lock(mutex_);
    open_ = true;
    batch_ = batch;
    held_ = held;
}

void Recycling::close() {
    // Declared before the lock, so destroyed after it is released: the held memory is freed
    // without making other threads wait.
    std::vector<std::vector<Event>> events;
    std::vector<std::vector<CallRecord>> calls;
    std::lock_guard lock(mutex_);
    open_ = false;
    events.swap(events_);
    calls.swap(calls_);
}

void Recycling::give_events(std::vector<Event>& events) {
    std::lock_guard lock(mutex_);
    // With `held_` at 3, a fourth vector stays with the caller; only this push moves from it.
    if (open_ && events.capacity() >= batch_ && events_.size() < held_) events_.push_back(std::move(events));
}

void Recycling::give_calls(std::vector<CallRecord>&& calls) {
    if (calls.empty()) return;
    // Declared before the lock, so calls refused below are freed after the unlock, on the calling
    // thread.
    std::vector<CallRecord> freed_here(std::move(calls));
    std::lock_guard lock(mutex_);
    if (open_ && calls_.size() < held_) calls_.push_back(std::move(freed_here));
}

std::vector<Event> Recycling::reuse_events() {
    std::vector<Event> out;
    std::lock_guard lock(mutex_);
    if (!events_.empty()) {
        // The swap leaves an empty vector for pop_back to destroy, so no events are freed under
        // the lock.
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
