// The ring keeps the newest items oldest first, and a new item takes the oldest one's place.
#include "state/ring.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vw {
namespace {

TEST(Ring, KeepsTheNewestOldestFirst) {
    // After each push, the items kept.
    const std::vector<std::vector<int>> kept = {{1}, {1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}, {5, 6, 7}};
    Ring<int> ring(3);
    EXPECT_TRUE(ring.empty());
    for (std::size_t n = 0; n < kept.size(); ++n) {
        ring.push() = static_cast<int>(n + 1);
        const std::vector<int>& want = kept[n];
        ASSERT_EQ(ring.size(), want.size()) << n;
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ring[i], want[i]) << n << " " << i;
        EXPECT_EQ(ring.front(), want.front());
        EXPECT_EQ(ring.back(), want.back());
    }
}

TEST(Ring, ANewItemOnceFullIsTheOldestAsItWas) {
    Ring<std::string> ring(2);
    ring.push() = "first, long enough to live outside the string";
    ring.push() = "second";
    std::string& reused = ring.push();
    EXPECT_EQ(reused, "first, long enough to live outside the string");
    const char* buffer = reused.data();
    reused.assign("third");
    EXPECT_EQ(reused.data(), buffer);
    EXPECT_EQ(ring.front(), "second");
    EXPECT_EQ(ring.back(), "third");
}

}  // namespace
}  // namespace vw
