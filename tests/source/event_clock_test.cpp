// The events' own clock: the offset between their times and their arrival, taken so that a live
// writer, an old file and another machine's clock each come out right, and no absurd time moves
// it; the clock stopping at the last event once the input has ended.
#include "source/event_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vw {
namespace {

constexpr double local_wall = 1'800'000'000;  // a local wall clock reading

TEST(EventClock, BeforeAnyPlausibleTimeItIsTheLocalClock) {
    EventClock clock;
    EXPECT_EQ(clock.at(local_wall), local_wall);
    EXPECT_FALSE(clock.offset());
    clock.note(0, local_wall);  // an event without a time
    EXPECT_EQ(clock.at(local_wall + 1), local_wall + 1);
}

// Each writer's events arrive some milliseconds after their times: the clock is the events' own,
// to within the smallest of those delays.
TEST(EventClock, FollowsTheWritersClock) {
    struct Case {
        std::string name;
        double behind;  // how far the events' clock is behind the local one
    };
    const std::vector<Case> cases = {
        {"a live writer on this machine", 0},
        {"a file written two days ago", 2 * 86400.0},
        {"a machine whose clock is an hour ahead", -3600},
        {"a machine whose clock is 90 s behind", 90},
    };
    const std::vector<double> delays = {0.08, 0.03, 0.2, 0.05, 0.11};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventClock clock;
        for (std::size_t i = 0; i < delays.size(); ++i) {
            const double arrival = local_wall + static_cast<double>(i);
            clock.note(arrival - c.behind - delays[i], arrival);
        }
        ASSERT_TRUE(clock.offset());
        EXPECT_NEAR(*clock.offset(), c.behind + 0.03, 1e-6);
        EXPECT_NEAR(clock.at(local_wall + 10), local_wall + 10 - c.behind - 0.03, 1e-6);
    }
}

// A recording read all at once: its newest event is "now" on its clock, which runs on from there.
TEST(EventClock, AFileReadAtOnceStandsAtItsNewestEventAndRunsOn) {
    EventClock clock;
    const double first = 1'700'000'000;
    for (const double t : {first, first + 4.5, first + 11.1, first + 7.0}) clock.note(t, local_wall);
    EXPECT_DOUBLE_EQ(clock.at(local_wall), first + 11.1);
    EXPECT_DOUBLE_EQ(clock.at(local_wall + 2), first + 13.1);
}

TEST(EventClock, AnAbsurdTimeDoesNotMoveIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double absurd : {1e12, 0.0, -5.0, nan, inf, -inf, local_wall + EventClock::max_lead + 2}) {
        SCOPED_TRACE(absurd);
        // As the first event: nothing to go by yet.
        EventClock first;
        first.note(absurd, local_wall);
        EXPECT_EQ(first.at(local_wall), local_wall);

        // Among live ones, before or after them.
        EventClock among;
        among.note(local_wall - 0.1, local_wall);
        among.note(absurd, local_wall + 1);
        among.note(local_wall + 1.9, local_wall + 2);
        EXPECT_NEAR(*among.offset(), 0.1, 1e-6);
        among.end(local_wall + 3);
        EXPECT_DOUBLE_EQ(among.at(local_wall + 9), local_wall + 1.9);
    }
    // Old times are plausible (a file read late): they only ever lag more.
    EventClock old;
    old.note(local_wall - 0.1, local_wall);
    old.note(1.0, local_wall);
    EXPECT_NEAR(*old.offset(), 0.1, 1e-6);
}

// A smallest lag that was wrong (a clock stepped back, one hasty time) counts for a window of
// events, then leaves with it.
TEST(EventClock, TheSmallestLagIsTakenOverARecentWindow) {
    EventClock clock;
    clock.note(local_wall + 100, local_wall);  // 100 s ahead of the others
    for (std::size_t i = 1; i < EventClock::window; ++i) {
        const double arrival = local_wall + static_cast<double>(i);
        clock.note(arrival - 1, arrival);
    }
    EXPECT_NEAR(*clock.offset(), -100, 1e-6);
    clock.note(local_wall + 999, local_wall + 1000);
    EXPECT_NEAR(*clock.offset(), 1, 1e-6);
}

TEST(EventClock, OnceEndedItStaysAtTheLatestEventTime) {
    EventClock clock;
    clock.note(local_wall - 20, local_wall);
    clock.note(local_wall - 5, local_wall);
    clock.note(local_wall - 12, local_wall);  // written out of order
    clock.end(local_wall + 30);
    EXPECT_TRUE(clock.ended());
    EXPECT_EQ(clock.at(local_wall + 60), local_wall - 5);
    clock.note(local_wall + 50, local_wall + 50);  // nothing comes after the end
    clock.end(local_wall + 70);
    EXPECT_EQ(clock.at(local_wall + 80), local_wall - 5);

    // An input that ended without a plausible time stops where it ended.
    EventClock empty;
    empty.end(local_wall + 3);
    EXPECT_EQ(empty.at(local_wall + 60), local_wall + 3);
}

}  // namespace
}  // namespace vw
