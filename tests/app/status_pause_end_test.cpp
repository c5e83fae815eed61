// Status messages and their expiry, pausing with held events applied in arrival order on resume,
// and what the end of a run does to the dashboard.
#include <gtest/gtest.h>

#include <chrono>

#include "app/input_handling.hpp"
#include "app/run_control.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using namespace vw::test;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A message lives five seconds from its own set time, and replacing one restarts the count.
// "second" is set at 2 s, so it goes at 7 s; had it kept the time of "first", the tick at 6 s
// would already have dropped it. The ticks at 7 s less 1 ms and at 7 s pin the limit as inclusive.
TEST(Status, ReplacedByTheNextAndDroppedAtTheFirstTurnFiveSecondsOld) {
    App app = app_for(SourceKind::EventsFile);
    set_status(app, "first", t0());
    set_status(app, "second", t0() + seconds(2));
    tick_status(app, t0() + seconds(6));  // 4 s after "second"
    EXPECT_EQ(status_text(app), "second");
    tick_status(app, t0() + seconds(7) - milliseconds(1));
    EXPECT_EQ(status_text(app), "second");
    tick_status(app, t0() + seconds(7));
    EXPECT_FALSE(app.status_message.has_value());
    tick_status(app, t0() + seconds(8));  // nothing to drop
    EXPECT_FALSE(app.status_message.has_value());
}

TEST(Status, KeysStampTheirMessageWithTheTimeGiven) {
    App app = app_for(SourceKind::EventsFile);
    // The key's message takes the time passed to handle_key, so it is due at 3 + 5 = 8 s: still
    // there at 7 s, gone at 8 s.
    handle_key(app, KeyEvent::character(U'f'), t0() + seconds(3));
    ASSERT_TRUE(app.status_message.has_value());
    EXPECT_EQ(app.status_message->set_at, t0() + seconds(3));
    tick_status(app, t0() + seconds(7));
    EXPECT_TRUE(app.status_message.has_value());
    tick_status(app, t0() + seconds(8));
    EXPECT_FALSE(app.status_message.has_value());
}

TEST(Pause, HeldEventsAreAppliedInArrivalOrderOnResume) {
    App app = app_for(SourceKind::EventsFile);
    // The same button pauses and resumes, so the second press below depends on this one having
    // paused.
    press(app, ButtonId::PauseToggle, t0());
    ASSERT_TRUE(app.paused);
    // What the loop's tick does while paused.
    app.held_events.push_back(call_start("1:a", 10, "mod.f"));
    app.held_events.push_back(call_attempt("1:a", 11, 1, 0.5, false, "bad"));
    app.held_events.push_back(call_end("1:a", 12, EndFields{2.0, true, false, 2}));
    app.held_events.push_back(call_start("1:b", 13, "mod.f"));
    // Held events wait in the queue and leave the state untouched until the resume.
    EXPECT_TRUE(app.state.calls().empty());

    press(app, ButtonId::PauseToggle, t0() + seconds(1));
    EXPECT_FALSE(app.paused);
    EXPECT_TRUE(app.held_events.empty());
    EXPECT_EQ(status_text(app), "Resumed.");
    // An assertion that stops the test, because the lines below index both calls.
    ASSERT_EQ(app.state.calls().size(), 2u);
    const CallRecord& a = app.state.calls()[0];
    EXPECT_EQ(a.key, "1:a");
    EXPECT_EQ(a.function, "mod.f");  // the start came first, not the end
    ASSERT_TRUE(a.outcome.has_value());
    // Only one attempt event was held, so one attempt is listed, even though the call's end event
    // followed it.
    EXPECT_EQ(a.attempts.size(), 1u);
    EXPECT_TRUE(app.state.calls()[1].in_flight());
    EXPECT_EQ(app.state.feed().size(), 2u);  // the rejected attempt and the finished call

    // "Resumed." was set at 1 s, so it lasts until 6 s, counted from the resume and not from the
    // pause.
    tick_status(app, t0() + seconds(6) - milliseconds(1));
    EXPECT_EQ(status_text(app), "Resumed.");
    tick_status(app, t0() + seconds(6));
    EXPECT_FALSE(app.status_message.has_value());
}

TEST(Pause, ResumingWithNothingHeldChangesNoState) {
    App app = app_for(SourceKind::EventsFile);
    toggle_pause(app, t0());
    toggle_pause(app, t0());
    EXPECT_FALSE(app.paused);
    EXPECT_TRUE(app.state.calls().empty());
    EXPECT_EQ(status_text(app), "Resumed.");
}

TEST(EndOfRun, ShowsTheSummaryWithItsMessage) {
    App app = app_for(SourceKind::EventsFile);
    app.screen = Screen::Calls;
    app.overlay = Overlay::Help;
    app.function_filter = "f";
    // A way back to the Overview, left by opening a function's calls; the switch to the Summary
    // has to clear it.
    app.back_stack.push_back(BackEntry{RowKey::function("f"), std::nullopt, false, Screen::Overview});
    end_of_run(app, t0());
    EXPECT_EQ(app.screen, Screen::Summary);
    EXPECT_TRUE(app.back_stack.empty());
    EXPECT_EQ(app.overlay, Overlay::Help);  // only the quit dialog goes
    EXPECT_EQ(app.function_filter, "f");
    EXPECT_EQ(status_text(app), "The program has ended: here is its report. Press q to quit.");
    // The end of the run only changes what is shown; the dashboard stays up until the user quits.
    EXPECT_FALSE(app.quit);

    // Already on the Summary: the way back stays.
    App summary = app_for(SourceKind::EventsFile);
    summary.screen = Screen::Summary;
    summary.back_stack.push_back(BackEntry{RowKey::function("f"), std::nullopt, false, Screen::Overview});
    summary.overlay = Overlay::QuitDialog;
    end_of_run(summary, t0());
    // No screen switch happens here, so the one entry survives, while the open quit dialog is
    // closed.
    EXPECT_EQ(summary.back_stack.size(), 1u);
    EXPECT_EQ(summary.overlay, Overlay::None);
}

TEST(EndOfRun, AReplayWithNothingInItChangesNothing) {
    App empty = app_for(SourceKind::Replay);
    empty.screen = Screen::Agents;
    // Taken before the call, because end_of_run changes the App in place.
    const auto before = view_of(empty);
    end_of_run(empty, t0());
    EXPECT_EQ(view_of(empty), before);

    App with_call = app_for(SourceKind::Replay);
    // One call is enough to count as content, even one that never ended.
    with_call.state.apply_event(call_start("1:a", 10, "f"));
    end_of_run(with_call, t0());
    EXPECT_EQ(with_call.screen, Screen::Summary);
    EXPECT_EQ(status_text(with_call), "The program has ended: here is its report. Press q to quit.");

    App with_run = app_for(SourceKind::Replay);
    // An agent run counts too, with no calls at all in the state.
    with_run.state.apply_event(agent_start("s.jsonl", 10, "a", "t"));
    end_of_run(with_run, t0());
    EXPECT_EQ(with_run.screen, Screen::Summary);
}

}  // namespace
}  // namespace vw
