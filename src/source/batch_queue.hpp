// The hand-over of decoded batches between threads: bounded, in order, numbered so that the
// batches may be made by several threads and still be taken in order. The batch size is here too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace vw {

// Lines in a batch decoded ahead at most (a small recording's are fewer), and in a file's poll
// slice (Slice::lines): a slice then takes a whole batch at once, without moving its events one by
// one. Memory stays at a few thousand events however big the backlog, and a batch decoded on one
// core is still in the shared cache when another applies it: the big replay and catch-up measured
// no slower than with four times as many, in less memory.
inline constexpr std::size_t batch_lines = 1024;

// Batches numbered 0, 1, 2... by claim() are made by one or more makers and put() in any order; the
// taker gets them in number order. At most `capacity` batches are claimed and not yet taken, so a
// maker that runs ahead waits. The taker may make a batch itself rather than wait (take(make)).
// Every member may be called from any thread.
template <typename T>
class BatchQueue {
public:
    static constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

    // `capacity` is at least 1; batches numbered `limit` and above are never claimed.
    explicit BatchQueue(std::size_t capacity, std::size_t limit = no_limit)
        : capacity_(capacity > 0 ? capacity : 1), limit_(limit) {}

    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    // The number of the next batch to make; waits while `capacity` batches are ahead of the taker.
    // None once every batch up to the limit is claimed, or closed, or cancelled.
    std::optional<std::size_t> claim() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return cancelled_ || claimed_ >= limit_ || claimed_ - taken_ < capacity_; });
        if (cancelled_ || claimed_ >= limit_) return std::nullopt;
        return claim_next();
    }

    // Hands over batch `number`, which was claimed; dropped once cancelled.
    void put(std::size_t number, T batch) {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        slots_[number - taken_] = std::move(batch);
        ready_.notify_all();
    }

    // claim() and put() for a maker alone: false, the batch dropped, when no batch may be claimed.
    bool push(T batch) {
        const std::optional<std::size_t> number = claim();
        if (!number) return false;
        put(*number, std::move(batch));
        return true;
    }

    // No batch is claimed from now on: the taker gets those claimed, then none.
    void close() {
        std::lock_guard lock(mutex_);
        if (claimed_ < limit_) limit_ = claimed_;
        room_.notify_all();
        ready_.notify_all();
    }

    // The next batch, waiting for it; none once every batch up to the limit is taken, or cancelled.
    std::optional<T> take() {
        return take_or_make<false>([](std::size_t) {});
    }

    // The same, but while the next batch is not ready and one more may be claimed (one beyond the
    // capacity: room for the makers and the taker to work at once), claims it and makes it here,
    // as `make(number)` returns it, rather than wait.
    template <typename Make>
    std::optional<T> take(Make&& make) {
        return take_or_make<true>(std::forward<Make>(make));
    }

    // Ends the hand-over on both sides: claims and takes, waiting or later, get none, and the
    // batches not taken are dropped.
    void cancel() {
        std::deque<std::optional<T>> dropped;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            dropped.swap(slots_);
            room_.notify_all();
            ready_.notify_all();
        }
    }

private:
    template <bool Makes, typename Make>
    std::optional<T> take_or_make(Make&& make) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (cancelled_) return std::nullopt;
            if (!slots_.empty() && slots_.front()) {
                std::optional<T> batch = std::move(slots_.front());
                slots_.pop_front();
                ++taken_;
                // One batch more may be claimed: one maker is woken, not all of them.
                room_.notify_one();
                return batch;
            }
            if (slots_.empty() && claimed_ >= limit_) return std::nullopt;
            if constexpr (Makes) {
                if (claimed_ < limit_ && claimed_ - taken_ <= capacity_) {
                    const std::size_t number = claim_next();
                    lock.unlock();
                    T batch = make(number);
                    lock.lock();
                    if (!cancelled_) slots_[number - taken_] = std::move(batch);
                    continue;
                }
            }
            ready_.wait(lock);
        }
    }

    // With the lock held, when a batch may be claimed.
    std::size_t claim_next() {
        slots_.emplace_back();
        return claimed_++;
    }

    std::mutex mutex_;
    std::condition_variable room_;   // makers wait on it for room to claim
    std::condition_variable ready_;  // takers wait on it for the next batch
    const std::size_t capacity_;
    std::size_t limit_;
    std::size_t claimed_ = 0;
    std::size_t taken_ = 0;
    // The batches taken_.. claimed_, each empty until put.
    std::deque<std::optional<T>> slots_;
    bool cancelled_ = false;
};

}  // namespace vw
