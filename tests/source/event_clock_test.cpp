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

constexpr double kLocal = 1'800'000'000;  // a local wall clock reading

TEST(EventClock, BeforeAnyPlausibleTimeItIsTheLocalClock) {
    EventClock clock;
    EXPECT_EQ(clock.at(kLocal), kLocal);
    EXPECT_FALSE(clock.offset());
    clock.note(0, kLocal);  // an event without a time
    EXPECT_EQ(clock.at(kLocal + 1), kLocal + 1);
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
            const double arrival = kLocal + static_cast<double>(i);
            clock.note(arrival - c.behind - delays[i], arrival);
        }
        ASSERT_TRUE(clock.offset());
        EXPECT_NEAR(*clock.offset(), c.behind + 0.03, 1e-6);
        EXPECT_NEAR(clock.at(kLocal + 10), kLocal + 10 - c.behind - 0.03, 1e-6);
    }
}

// A recording read all at once: its newest event is "now" on its clock, which runs on from there.
TEST(EventClock, AFileReadAtOnceStandsAtItsNewestEventAndRunsOn) {
    EventClock clock;
    const double first = 1'700'000'000;
    for (const double t : {first, first + 4.5, first + 11.1, first + 7.0}) clock.note(t, kLocal);
    EXPECT_DOUBLE_EQ(clock.at(kLocal), first + 11.1);
    EXPECT_DOUBLE_EQ(clock.at(kLocal + 2), first + 13.1);
}

TEST(EventClock, AnAbsurdTimeDoesNotMoveIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double absurd : {1e12, 0.0, -5.0, nan, inf, -inf, kLocal + EventClock::max_lead + 2}) {
        SCOPED_TRACE(absurd);
        // As the first event: nothing to go by yet.
        EventClock first;
        first.note(absurd, kLocal);
        EXPECT_EQ(first.at(kLocal), kLocal);

        // Among live ones, before or after them.
        EventClock among;
        among.note(kLocal - 0.1, kLocal);
        among.note(absurd, kLocal + 1);
        among.note(kLocal + 1.9, kLocal + 2);
        EXPECT_NEAR(*among.offset(), 0.1, 1e-6);
        among.end(kLocal + 3);
        EXPECT_DOUBLE_EQ(among.at(kLocal + 9), kLocal + 1.9);
    }
    // Old times are plausible (a file read late): they only ever lag more.
    EventClock old;
    old.note(kLocal - 0.1, kLocal);
    old.note(1.0, kLocal);
    EXPECT_NEAR(*old.offset(), 0.1, 1e-6);
}

// A smallest lag that was wrong (a clock stepped back, one hasty time) counts for a window of
// events, then leaves with it.
TEST(EventClock, TheSmallestLagIsTakenOverARecentWindow) {
    EventClock clock;
    clock.note(kLocal + 100, kLocal);  // 100 s ahead of the others
    for (std::size_t i = 1; i < EventClock::window; ++i) {
        const double arrival = kLocal + static_cast<double>(i);
        clock.note(arrival - 1, arrival);
    }
    EXPECT_NEAR(*clock.offset(), -100, 1e-6);
    clock.note(kLocal + 999, kLocal + 1000);
    EXPECT_NEAR(*clock.offset(), 1, 1e-6);
}

TEST(EventClock, OnceEndedItStaysAtTheLatestEventTime) {
    EventClock clock;
    clock.note(kLocal - 20, kLocal);
    clock.note(kLocal - 5, kLocal);
    clock.note(kLocal - 12, kLocal);  // written out of order
    clock.end(kLocal + 30);
    EXPECT_TRUE(clock.ended());
    EXPECT_EQ(clock.at(kLocal + 60), kLocal - 5);
    clock.note(kLocal + 50, kLocal + 50);  // nothing comes after the end
    clock.end(kLocal + 70);
    EXPECT_EQ(clock.at(kLocal + 80), kLocal - 5);

    // An input that ended without a plausible time stops where it ended.
    EventClock empty;
    empty.end(kLocal + 3);
    EXPECT_EQ(empty.at(kLocal + 60), kLocal + 3);
}

}  // namespace
}  // namespace vw
