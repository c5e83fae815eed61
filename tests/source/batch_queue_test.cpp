// BatchQueue: batches taken in number order, makers held back by the capacity, and close and
// cancel reaching a maker or a taker that waits.
#include "source/batch_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vw {
namespace {

// Generous: each wait ends as soon as its condition holds.
constexpr auto kDeadline = std::chrono::seconds(60);

template <typename T>
bool ready_in_time(std::future<T>& f) {
    return f.wait_for(kDeadline) == std::future_status::ready;
}

// Whether `side` ended in time; if not, the queue is cancelled so that it does end.
template <typename T, typename Batch>
bool ended_in_time(std::future<T>& side, BatchQueue<Batch>& queue) {
    if (ready_in_time(side)) return true;
    queue.cancel();
    return false;
}

// The batches taken until none comes.
std::vector<int> take_all(BatchQueue<int>& queue) {
    std::vector<int> out;
    while (std::optional<int> batch = queue.take()) out.push_back(*batch);
    return out;
}

TEST(BatchQueue, BatchesPutInAnyOrderAreTakenInNumberOrder) {
    BatchQueue<int> queue(4, 3);
    const std::size_t a = *queue.claim();
    const std::size_t b = *queue.claim();
    const std::size_t c = *queue.claim();
    EXPECT_FALSE(queue.claim()) << "the limit is reached";
    queue.put(c, 30);
    queue.put(a, 10);
    queue.put(b, 20);
    EXPECT_EQ(take_all(queue), (std::vector<int>{10, 20, 30}));
}

TEST(BatchQueue, SeveralMakersStillHandOverInOrder) {
    constexpr int kBatches = 2000;
    BatchQueue<int> queue(3, kBatches);
    std::vector<std::thread> makers;
    for (int m = 0; m < 4; ++m) {
        makers.emplace_back([&queue] {
            while (const std::optional<std::size_t> n = queue.claim()) queue.put(*n, static_cast<int>(*n));
        });
    }
    const std::vector<int> taken = take_all(queue);
    for (std::thread& maker : makers) maker.join();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kBatches));
    for (int i = 0; i < kBatches; ++i) ASSERT_EQ(taken[static_cast<std::size_t>(i)], i);
}

// The taker takes a batch only once the maker has claimed as many as it may: a maker that was not
// held back would run far ahead meanwhile.
TEST(BatchQueue, AMakerWaitsWhileCapacityBatchesAreAhead) {
    constexpr std::size_t kCapacity = 3;
    constexpr int kBatches = 200;
    BatchQueue<int> queue(kCapacity);
    std::atomic<std::size_t> claimed{0};
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> most_ahead{0};
    std::thread maker([&] {
        for (int i = 0; i < kBatches; ++i) {
            const std::optional<std::size_t> n = queue.claim();
            if (!n) return;
            // `taken` lags the queue's own count by at most the batch being taken.
            const std::size_t ahead = *n + 1 - taken.load();
            most_ahead.store(std::max(most_ahead.load(), ahead));
            claimed.store(*n + 1);
            queue.put(*n, i);
        }
        queue.close();
    });
    std::vector<int> out;
    for (;;) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (claimed.load() < std::min<std::size_t>(taken.load() + kCapacity, kBatches) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        std::optional<int> batch = queue.take();
        if (!batch) break;
        out.push_back(*batch);
        taken.store(taken.load() + 1);
    }
    maker.join();
    EXPECT_EQ(out.size(), static_cast<std::size_t>(kBatches));
    EXPECT_LE(most_ahead.load(), kCapacity + 1);
    EXPECT_GE(most_ahead.load(), kCapacity) << "the maker filled the queue";
}

// Each side tells when it is about to wait, so that the close most likely finds it waiting; a
// few rounds make a close that wakes no one hang at least once.
TEST(BatchQueue, CloseEndsAWaitingTakerAndAWaitingMaker) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            BatchQueue<int> queue(2);
            ASSERT_TRUE(queue.push(1));
            std::promise<void> took_one;
            std::future<std::optional<int>> taker = std::async(std::launch::async, [&] {
                (void)queue.take();
                took_one.set_value();
                return queue.take();
            });
            took_one.get_future().wait();
            queue.close();
            ASSERT_TRUE(ended_in_time(taker, queue)) << "the taker still waits";
            EXPECT_FALSE(taker.get());
        }
        {
            BatchQueue<int> queue(1);
            std::promise<void> pushed_one;
            std::future<bool> maker = std::async(std::launch::async, [&] {
                (void)queue.push(1);
                pushed_one.set_value();
                return queue.push(2);  // the queue is full
            });
            pushed_one.get_future().wait();
            queue.close();
            ASSERT_TRUE(ended_in_time(maker, queue)) << "the maker still waits";
            EXPECT_FALSE(maker.get());
            EXPECT_EQ(take_all(queue), std::vector<int>{1}) << "the batch before the close is still taken";
        }
    }
}

TEST(BatchQueue, CancelMidStreamEndsBothSidesAndDropsWhatWaits) {
    BatchQueue<std::shared_ptr<int>> queue(2);
    std::weak_ptr<int> waiting;
    std::promise<void> full;
    std::future<int> maker = std::async(std::launch::async, [&] {
        int pushed = 0;
        for (int i = 0;; ++i) {
            auto batch = std::make_shared<int>(i);
            if (i == 2) waiting = batch;
            if (i == 3) full.set_value();  // two wait, one taken: this push has to wait
            if (!queue.push(std::move(batch))) return pushed;
            ++pushed;
        }
    });
    std::optional<std::shared_ptr<int>> first = queue.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(**first, 0);
    std::future<void> filled = full.get_future();
    ASSERT_TRUE(ready_in_time(filled));
    queue.cancel();
    ASSERT_TRUE(ready_in_time(maker)) << "the maker still waits";
    EXPECT_EQ(maker.get(), 3);
    EXPECT_TRUE(waiting.expired()) << "a batch not taken is dropped";
    EXPECT_FALSE(queue.take());
    EXPECT_FALSE(queue.claim());
}

// A taker that would wait makes the next unclaimed batches itself, at most one beyond the
// capacity, and still takes every batch in order.
TEST(BatchQueue, ATakerMakesBatchesItselfRatherThanWait) {
    constexpr std::size_t kCapacity = 2;
    BatchQueue<int> queue(kCapacity, 5);
    std::vector<std::size_t> made_by_taker;
    std::promise<void> taker_waits;
    bool told = false;
    auto make = [&](std::size_t n) {
        made_by_taker.push_back(n);
        if (made_by_taker.size() == kCapacity && !told) {
            told = true;
            taker_waits.set_value();
        }
        return static_cast<int>(n) * 10;
    };
    const std::size_t held = *queue.claim();  // batch 0, made slowly elsewhere
    std::future<void> waits = taker_waits.get_future();
    std::thread maker([&] {
        if (ready_in_time(waits)) {
            queue.put(held, 0);
        } else {
            queue.cancel();  // the taker would wait for ever
        }
    });
    std::vector<int> taken;
    while (std::optional<int> batch = queue.take(make)) taken.push_back(*batch);
    maker.join();
    EXPECT_EQ(taken, (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(made_by_taker, (std::vector<std::size_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace vw
