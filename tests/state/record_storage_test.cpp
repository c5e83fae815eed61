// RecordList: the records of the watch state in order of creation, at stable addresses.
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
