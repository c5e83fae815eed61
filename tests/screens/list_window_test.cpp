// The window of a list above a detail: it keeps the current entry in view about its middle, takes
// what the longest detail near the current entry leaves, and asks about no entry a window could
// not reach.
#include "screens/list_window.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace vw {
namespace {

TEST(ListWindow, StartKeepsTheCurrentEntryInViewAboutTheMiddle) {
    struct Case {
        std::size_t count, rows, current, start;
    };
    const Case cases[] = {
        {30, 8, 19, 15}, {30, 8, 0, 0},  {30, 8, 29, 22},  // middle, top, bottom
        {5, 8, 4, 0},                                      // all fit
        {30, 1, 10, 10}, {12, 10, 8, 2}, {12, 10, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_start(c.count, c.rows, c.current), c.start) << c.count << " " << c.rows << " " << c.current;
    }
}

TEST(ListWindow, TheListTakesWhatTheLongestNearbyDetailLeaves) {
    EXPECT_EQ(rows_above_detail(20, 3, 3), 15u);  // the heading and the rule take two rows
    EXPECT_EQ(rows_above_detail(20, 8, 15), 8u);  // never fewer than its least
    EXPECT_EQ(rows_above_detail(4, 3, 10), 3u);

    // Around entry 50 on 20 rows, entries 30 to 70 are within a window's reach: 55's detail is the
    // longest of them, and 75's, longer still, is never asked about.
    std::vector<std::size_t> asked;
    const auto detail = [&](std::size_t i) {
        asked.push_back(i);
        return i == 55 ? std::size_t{12} : i == 75 ? std::size_t{30} : std::size_t{2};
    };
    const ListWindow window =
        list_window(1000, 50, 20, detail, [](std::size_t longest) { return rows_above_detail(20, 3, longest); });
    EXPECT_EQ(window.end - window.start, 6u);  // 20 rows less 12 and 2
    EXPECT_EQ(window.start, 47u);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 30u);
    EXPECT_EQ(asked.back(), 70u);
}

}  // namespace
}  // namespace vw
