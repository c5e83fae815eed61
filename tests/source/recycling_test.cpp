// Recycling: what is handed back is kept only while a decoding thread would free it, and only
// vectors worth decoding into again.
#include "source/recycling.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "source/batch_queue.hpp"
#include "state/event_builders.hpp"

namespace vw {
namespace {

// The vector has room for at least `room` events but holds just one, so size shows whether its
// contents were taken and capacity whether its storage came back.
std::vector<Event> batch_of(std::size_t room) {
    std::vector<Event> events;
    events.reserve(room);
    events.push_back(test::call_start("1:1", 1, "f"));
    return events;
}

TEST(Recycling, KeepsWhatIsHandedBackOnlyWhileOpen) {
    Recycling recycling;
    std::vector<Event> events = batch_of(batch_lines);
    recycling.give_events(events);
    recycling.give_calls(std::vector<CallRecord>(2));
    EXPECT_EQ(events.size(), 1u) << "left with the giver while closed";
    EXPECT_EQ(recycling.reuse_events().capacity(), 0u);
    EXPECT_TRUE(recycling.take_calls().empty());

    recycling.open();
    std::vector<Event> small = batch_of(batch_lines / 2);
    recycling.give_events(small);
    EXPECT_EQ(small.size(), 1u) << "too small to decode a batch into";
    // `events` still holds its one event, as the closed recycling left it alone, so the same
    // vector can be given again.
    recycling.give_events(events);
    recycling.give_calls(std::vector<CallRecord>(2));
    const std::vector<Event> reused = recycling.reuse_events();
    EXPECT_GE(reused.capacity(), batch_lines);
    EXPECT_EQ(reused.size(), 1u) << "its old events are freed by the thread that reuses it";
    // The size counts vectors handed back, not records: one vector of two records gives 1, and the
    // one given while closed is not among them.
    ASSERT_EQ(recycling.take_calls().size(), 1u);

    std::vector<Event> more = batch_of(batch_lines);
    recycling.give_events(more);
    // Given while open and then closed, so the check below covers what was already held, not a
    // refused gift.
    recycling.close();
    EXPECT_EQ(recycling.reuse_events().capacity(), 0u) << "dropped at the close";
}

TEST(Recycling, KeepsBatchesOfTheSizeAndAsManyAsOpenedFor) {
    Recycling recycling;
    recycling.open(8, 2);
    std::vector<std::vector<Event>> given;
    for (int i = 0; i < 3; ++i) given.push_back(batch_of(8));  // moved in: a copy loses its room
    for (std::vector<Event>& events : given) recycling.give_events(events);
    EXPECT_EQ(given[2].size(), 1u) << "one more than held is left with the giver";
    EXPECT_GE(recycling.reuse_events().capacity(), 8u);
    EXPECT_GE(recycling.reuse_events().capacity(), 8u);
    // Two were held and both are handed out above, so a third request gets a vector without
    // storage.
    EXPECT_EQ(recycling.reuse_events().capacity(), 0u);
}

}  // namespace
}  // namespace vw
