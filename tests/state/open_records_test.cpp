// The open records walk and count like a map from order to record, whatever order records join
// and leave in, sweeps of the left places included.
#include "state/open_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace vw {
namespace {

struct Item {
    int id = 0;
};

TEST(OpenRecords, AgreesWithAMapThroughJoinsAndLeaves) {
    std::vector<Item> items(600);
    std::mt19937_64 rng(7);
    OpenRecords<Item> open;
    std::map<std::uint64_t, const Item*> want;
    std::uint64_t next = 0;
    for (int step = 0; step < 4000; ++step) {
        const std::uint64_t roll = rng() % 10;
        if (roll < 4 && next < items.size()) {
            // Mostly the next order; now and then one seen before, open or not.
            const std::uint64_t order = roll == 0 && next > 0 ? rng() % next : next++;
            open.add(order, &items[order]);
            want.try_emplace(order, &items[order]);
        } else if (!want.empty() || next > 0) {
            // Mostly a recent open one; sometimes an order that is not open.
            const std::uint64_t order = next == 0 ? 0 : next - 1 - rng() % std::min<std::uint64_t>(next, 40);
            open.erase(order);
            want.erase(order);
        }
        ASSERT_EQ(open.size(), want.size()) << step;
        ASSERT_EQ(open.empty(), want.empty());
        using Walked = std::vector<std::pair<std::uint64_t, const Item*>>;
        ASSERT_EQ(Walked(open.begin(), open.end()), Walked(want.begin(), want.end())) << step;
        const std::uint64_t probe = rng() % (next + 1);
        ASSERT_EQ(open.contains(probe), want.contains(probe)) << step;
    }
}

TEST(OpenRecords, AddingAnOpenOrderKeepsItsRecord) {
    Item a{1};
    Item b{2};
    OpenRecords<Item> open;
    open.add(3, &a);
    open.add(3, &b);
    open.add(1, &b);
    ASSERT_EQ(open.size(), 2U);
    EXPECT_EQ(open.begin()->first, 1U);
    EXPECT_EQ(std::next(open.begin())->second, &a);

    OpenRecords<Item> same;
    same.add(1, &b);
    same.add(3, &a);
    EXPECT_EQ(open, same);
    same.erase(1);
    EXPECT_FALSE(open == same);
}

}  // namespace
}  // namespace vw
