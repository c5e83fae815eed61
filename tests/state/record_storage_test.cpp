/*
 * Checks two containers that refer to records owned elsewhere: KeyIndex, which finds a record by
 * one of its string members, and RecordList, which presents a vector of unique_ptr as a range of
 * plain records. The tests keep the items alive, in unique_ptrs or on the stack, and hand the
 * index raw pointers. Lookups are therefore compared by address, which proves that the very same
 * record comes back and not an equal copy.
 */
#include "state/key_index.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <ranges>
#include <string>
#include <vector>

#include "state/record_list.hpp"

namespace vw {
namespace {

struct Item {
    std::string key;
    int value = 0;
};

struct Named {
    std::string name;
};

// Random inserts and removals checked against a plain map after every step: removal shifts later
// entries of a probe run back, which must never lose an entry, including across the table's end.
TEST(KeyIndex, AgreesWithAMapThroughInsertsAndRemovals) {
    // The fixed seed repeats the same run. With 3000 * 3 = 9000 possible keys and 20000 steps,
    // keys come up again and again, and each draw toggles one: absent is inserted, present is
    // removed.
    std::mt19937 rng(7);
    std::map<std::string, std::unique_ptr<Item>> model;
    KeyIndex<Item> index;
    for (int step = 0; step < 20000; ++step) {
        const std::string key = std::to_string(rng() % 3000) + ":" + std::to_string(rng() % 3);
        auto it = model.find(key);
        if (it == model.end()) {
            auto item = std::make_unique<Item>(Item{key, step});
            // Moving the unique_ptr into the map afterwards does not move the Item, so the indexed
            // address stays good.
            index.insert(item.get());
            model.emplace(key, std::move(item));
        } else {
            // The index lets go first, because the next line destroys the item this pointer leads
            // to.
            index.erase(it->second.get());
            model.erase(it);
        }
        ASSERT_EQ(index.size(), model.size());
        // The full sweep runs 40 times in 20000 steps; the check of the drawn key below runs after
        // each one.
        if (step % 500 == 0) {
            for (const auto& [k, item] : model) ASSERT_EQ(index.find(k), item.get()) << k;
        }
        ASSERT_EQ(index.find(key), model.count(key) ? model[key].get() : nullptr);
    }
    for (const auto& [k, item] : model) ASSERT_EQ(index.find(k), item.get()) << k;
    EXPECT_EQ(index.find("absent"), nullptr);
}

TEST(KeyIndex, EqualKeysOfDifferentLengthsAndEmptyKeyAreDistinct) {
    // The explicit length 2 keeps the NUL inside the key. Built from the bare literal, the string
    // would stop there and equal "a".
    Item empty{"", 1}, a{"a", 2}, a0{std::string("a\0", 2), 3}, long_key{std::string(40, 'x'), 4};
    KeyIndex<Item> index;
    EXPECT_EQ(index.find("a"), nullptr);  // an empty index answers too
    for (Item* item : {&empty, &a, &a0, &long_key}) index.insert(item);
    EXPECT_EQ(index.find(""), &empty);
    EXPECT_EQ(index.find("a"), &a);
    EXPECT_EQ(index.find(std::string_view("a\0", 2)), &a0);
    EXPECT_EQ(index.find(std::string(40, 'x')), &long_key);
    EXPECT_EQ(index.find(std::string(39, 'x')), nullptr);
    index.erase(&a);
    index.erase(&a);  // not indexed any more: no effect
    EXPECT_EQ(index.find("a"), nullptr);
    EXPECT_EQ(index.find(std::string_view("a\0", 2)), &a0);
    EXPECT_EQ(index.size(), 3u);
}

TEST(KeyIndex, KeyMemberCanBeNamed) {
    Named f{"pkg.f"};
    KeyIndex<Named, &Named::name> index;
    index.insert(&f);
    EXPECT_EQ(index.find("pkg.f"), &f);
}

static_assert(std::random_access_iterator<RecordList<Item>::iterator>);
static_assert(std::ranges::random_access_range<RecordList<Item>>);
static_assert(std::ranges::sized_range<RecordList<Item>>);

TEST(RecordList, ListsRecordsInOrder) {
    std::vector<std::unique_ptr<Item>> items;
    for (int i = 0; i < 5; ++i) items.push_back(std::make_unique<Item>(Item{std::to_string(i), i}));
    const RecordList<Item> list(items);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front().value, 0);
    EXPECT_EQ(list.back().value, 4);
    EXPECT_EQ(list[2].key, "2");
    EXPECT_EQ(list.end() - list.begin(), 5);
    EXPECT_EQ(list.begin()[3].value, 3);
    EXPECT_EQ((list.end() - 1)->value, 4);
    int expected = 0;
    for (const Item& item : list) EXPECT_EQ(item.value, expected++);
    auto reversed = list | std::views::reverse;
    EXPECT_EQ(reversed.begin()->value, 4);
}

}  // namespace
}  // namespace vw
