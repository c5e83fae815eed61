// The loop's intake step: applying or holding events, noticing the end of the source once, the
// state's clock and the expiry of the status message.
#include "app/run_control.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "app/app_test_support.hpp"
#include "screens/event_lines.hpp"
#include "source/agents_test_support.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::t0;

constexpr const char* end_message = "The program has ended: here is its report. Press q to quit.";

// ASSERT macros need a void function, and there is no App to return when loading fails, so the
// failure is recorded and the whole test program aborts. At speed 0 one tick delivers the entire
// recording.
App replay_of(const std::filesystem::path& file, double speed) {
    Result<Replay> replay = load_replay(file, speed);
    if (!replay.ok()) {
        ADD_FAILURE() << replay.error().text();
        std::abort();
    }
    return App(EventSource(std::move(*replay)), 50);
}

TEST(Tick, AppliesNewEventsAndSetsTheClockToTheEventsOwn) {
    test::ScratchDir dir;
    const auto file = dir / "events.jsonl";
    test::write_file(file, test::call_start_line(1, 100, "alpha"));
    App app(EventSource(EventsFile(file.string())), 50);

    // Written 400 s before it was read: the clock is the events', 400 s behind the wall clock.
    tick(app, 500, t0());
    EXPECT_EQ(app.tick_count, 1u);
    ASSERT_EQ(app.state.calls().size(), 1u);
    EXPECT_EQ(app.state.now(), 100);

    test::append_file(file, test::call_end_line(1, 101, 1));
    tick(app, 501, t0() + 100ms);
    EXPECT_EQ(app.tick_count, 2u);
    EXPECT_FALSE(app.state.calls()[0].in_flight());
    EXPECT_EQ(app.state.now(), 101);
    tick(app, 510, t0() + 200ms);  // nothing new: it runs on with the wall clock
    EXPECT_EQ(app.state.now(), 110);
    EXPECT_FALSE(app.ended_at);  // an events file never ends
}

TEST(Tick, WhilePausedEventsAreHeldInArrivalOrder) {
    test::ScratchDir dir;
    const auto file = dir / "events.jsonl";
    test::write_file(file, test::call_start_line(1, 100, "alpha") + test::call_start_line(2, 101, "beta"));
    App app(EventSource(EventsFile(file.string())), 50);
    app.paused = true;
    tick(app, 500, t0());
    EXPECT_TRUE(app.state.calls().empty());
    ASSERT_EQ(app.held_events.size(), 2u);
    EXPECT_EQ(app.held_events[0].function, "alpha");
    EXPECT_EQ(app.held_events[1].function, "beta");
    EXPECT_EQ(app.state.now(), 50);  // the clock shown stands where the pause began

    test::append_file(file, test::call_start_line(3, 102, "gamma"));
    tick(app, 501, t0());
    ASSERT_EQ(app.held_events.size(), 3u);
    EXPECT_EQ(app.held_events[2].function, "gamma");
}

TEST(Tick, TheEndOfAReplayShowsTheReportOnceAndStopsTheClock) {
    test::ScratchDir dir;
    const auto file = dir / "rec.jsonl";
    test::write_file(file, test::two_call_recording());
    App app = replay_of(file, 0);
    app.overlay = Overlay::QuitDialog;

    tick(app, 9999, t0());
    EXPECT_EQ(app.state.calls().size(), 2u);
    ASSERT_TRUE(app.ended_at);
    EXPECT_EQ(*app.ended_at, 106);  // the replay clock rests on the last event
    EXPECT_EQ(app.state.now(), 106);
    EXPECT_EQ(app.screen, Screen::Summary);
    EXPECT_EQ(app.overlay, Overlay::None);
    ASSERT_TRUE(app.status_message);
    EXPECT_EQ(app.status_message->text, end_message);

    // Later ticks keep the clock where the run ended and do not end it again.
    app.screen = Screen::Calls;
    tick(app, 20000, t0() + 1s);
    EXPECT_EQ(app.state.now(), 106);
    EXPECT_EQ(app.screen, Screen::Calls);
}

TEST(Tick, TheEndWaitsWhileEventsAreHeld) {
    test::ScratchDir dir;
    const auto file = dir / "rec.jsonl";
    test::write_file(file, test::two_call_recording());
    App app = replay_of(file, 0);
    app.paused = true;
    tick(app, 9999, t0());
    // The end is measured when it comes, and told once the held events are in.
    ASSERT_TRUE(app.ended_at);
    EXPECT_EQ(*app.ended_at, 106);
    EXPECT_EQ(app.screen, Screen::Overview);
    EXPECT_FALSE(app.status_message);
    EXPECT_EQ(app.held_events.size(), 4u);

    toggle_pause(app, t0() + 1s);  // resumes: applies the held events
    EXPECT_EQ(app.state.calls().size(), 2u);
    tick(app, 9999, t0() + 2s);
    EXPECT_EQ(*app.ended_at, 106);
    EXPECT_EQ(app.state.now(), 106);
    EXPECT_EQ(app.screen, Screen::Summary);
    ASSERT_TRUE(app.status_message);
    EXPECT_EQ(app.status_message->text, end_message);
}

TEST(Tick, AReplayWithNothingToShowEndsWithoutSwitchingScreens) {
    // The end is still recorded in ended_at, but with no calls or runs to report neither the
    // screen nor the status message changes.
    App app = test::app_for(SourceKind::Replay);  // no events at all
    tick(app, 9999, t0());
    ASSERT_TRUE(app.ended_at);
    EXPECT_EQ(app.screen, Screen::Overview);
    EXPECT_FALSE(app.status_message);
}

TEST(Tick, AClockThatIsNotFiniteFallsBackToTheLastEventTime) {
    test::ScratchDir dir;
    const auto file = dir / "rec.jsonl";
    test::write_file(file, test::two_call_recording());
    App app = replay_of(file, 1);
    app.source.replay()->fix_clock_at(std::numeric_limits<double>::infinity());
    tick(app, 9999, t0());
    ASSERT_TRUE(app.ended_at);
    EXPECT_EQ(*app.ended_at, 106);
    EXPECT_EQ(app.state.now(), 106);
}

TEST(Tick, StatusMessageExpiresAfterFiveWholeSeconds) {
    App app = test::app_for(SourceKind::EventsFile);
    set_status(app, "hello", t0());
    // The boundary is exact: the message is still there at 4999 ms and gone at 5000 ms. Its age is
    // measured on the third argument; the wall clock stays at 1 throughout.
    tick(app, 1, t0() + 4999ms);
    EXPECT_TRUE(app.status_message);
    tick(app, 1, t0() + 5s);
    EXPECT_FALSE(app.status_message);
}

}  // namespace
}  // namespace vw
