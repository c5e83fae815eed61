// The dashboard's input for a launched program: the Output tab, Ctrl+C and the quit dialog asking
// the loop to stop it, the stop count held at its largest value, and the quit buttons. Real shell
// programs, in their own process group, only for a program that runs or has exited.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app/run_control.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using test::exit_within_a_minute;
using test::launched_app;
using test::ProgramReaper;
using test::t0;

// A shell reports a program ended by a signal as 128 plus the signal's number; SIGKILL is 9, so
// this is 137. It tells a forced kill apart from an interrupt, which would give 130.
constexpr int32_t killed_by_sigkill = 128 + 9;

// A program that ignores interrupts; it says so on its output once the trap is set.
constexpr const char* ignores_interrupts = "trap '' INT; echo ready; exec sleep 1000";

// Waits until the program has printed `line` (up to a minute).
bool printed(const App& app, const std::string& line) {
    // Each try starts with `seen` false and scans the lines held at that moment, so a line printed
    // before the first try is still found. The text must match whole, not as a part of a longer
    // line.
    return test::eventually([&] {
        bool seen = false;
        app.source.program()->output()->read([&](const std::deque<OutputLine>& lines, uint64_t) {
            for (const auto& l : lines) seen = seen || l.text == line;
        });
        return seen;
    });
}

// An App whose program is known to be over before any key or button reaches it, so the tests don't
// race the exit. The check is an EXPECT because an ASSERT can't be used in a function that returns
// a value. With the program gone, its callers need no reaper.
App exited_app() {
    App app = launched_app("exit 3");
    EXPECT_EQ(exit_within_a_minute(*app.source.program()), 3);
    return app;
}

TEST(ProgramInput, OutputIsTheFifthTab) {
    App app = exited_app();
    handle_key(app, KeyEvent::character(U'5'), t0());
    EXPECT_EQ(app.screen, Screen::Output);
    handle_key(app, KeyEvent::key(KeyCode::Right), t0());
    EXPECT_EQ(app.screen, Screen::Timeline);
    handle_key(app, KeyEvent::character(U'6'), t0());
    EXPECT_EQ(app.screen, Screen::Timeline);
    handle_key(app, KeyEvent::key(KeyCode::BackTab), t0());
    EXPECT_EQ(app.screen, Screen::Output);
    // Moved off the Output tab first: from there, 'o' would pass the check even if it did nothing.
    app.screen = Screen::Calls;
    handle_key(app, KeyEvent::character(U'o'), t0());
    EXPECT_EQ(app.screen, Screen::Output);
}

// Stopping is a request for the loop (which carries it out: tests/main/dashboard_test.cpp): the
// program runs on untouched here.
TEST(ProgramInput, CtrlCAsksToInterruptARunningProgramAndStays) {
    // Each overlay gets its own App and program, so the single stop request is counted from zero,
    // and closing the overlay is checked for both dialogs as well as for none.
    for (const Overlay overlay : {Overlay::None, Overlay::Help, Overlay::QuitDialog}) {
        App app = launched_app("exec sleep 1000");
        // Declared after the app, so it is destroyed before it, while the app it was given still
        // exists. The other tests that leave a program running keep the same order.
        ProgramReaper reaper(app);
        app.overlay = overlay;
        handle_key(app, KeyEvent::ctrl(U'c'), t0());
        EXPECT_FALSE(app.quit);
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_EQ(app.stop_requests, 1u);
        // The key only raises the app's own count of requests. The program's stop count is a
        // separate number, which stays 0 until `request_stop` is called on the program.
        EXPECT_EQ(app.source.program()->stop_count(), 0);
        EXPECT_EQ(test::status_text(app), "Stopping the program (Ctrl+C again to force it)…");
    }
}

// No loop runs here to take up the requests, so two presses add up to 2. The same key on an exited
// program quits at once and asks for no stop.
TEST(ProgramInput, ASecondCtrlCAsksAgainAndCtrlCQuitsOnceTheExitIsSeen) {
    App app = launched_app("exec sleep 1000");
    ProgramReaper reaper(app);
    handle_key(app, KeyEvent::ctrl(U'c'), t0());
    handle_key(app, KeyEvent::ctrl(U'c'), t0());
    EXPECT_EQ(app.stop_requests, 2u);
    EXPECT_FALSE(app.quit);

    App exited = exited_app();
    handle_key(exited, KeyEvent::ctrl(U'c'), t0());
    EXPECT_TRUE(exited.quit);
    EXPECT_EQ(exited.stop_requests, 0u);
}

TEST(ProgramInput, StopCountStaysAtItsLargestValueAndKeepsKilling) {
    App app = launched_app(ignores_interrupts);
    ProgramReaper reaper(app);
    // An ignored signal stays ignored across `exec`, so once "ready" is out the sleep ignores
    // interrupts too. A gentle stop would then leave it running, and only a forced one can give
    // the status checked at the end. Without the wait, an interrupt could arrive before the trap
    // and end the program.
    ASSERT_TRUE(printed(app, "ready"));
    // Set directly to reach the limit without 255 earlier stops, each of which would signal the
    // program.
    app.source.program()->set_stop_count(255);
    request_stop(*app.source.program());
    EXPECT_EQ(app.source.program()->stop_count(), 255);  // not wrapped to 0, a gentle stop again
    EXPECT_EQ(exit_within_a_minute(*app.source.program()), killed_by_sigkill);
}

TEST(ProgramInput, QWhileRunningAsksFirstNKeepsWatchingYStopsAndQuits) {
    App app = launched_app("exec sleep 1000");
    ProgramReaper reaper(app);
    handle_key(app, KeyEvent::character(U'q'), t0());
    EXPECT_EQ(app.overlay, Overlay::QuitDialog);
    EXPECT_FALSE(app.quit);
    handle_key(app, KeyEvent::character(U'n'), t0());
    EXPECT_EQ(app.overlay, Overlay::None);
    EXPECT_EQ(app.stop_requests, 0u);

    // The dialog is opened afresh after the refusal, which left the request count at 0, so the 1
    // below comes from 'y' alone.
    handle_key(app, KeyEvent::character(U'q'), t0());
    handle_key(app, KeyEvent::character(U'y'), t0());
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.stop_requests, 1u);
}

// 'q' is both the key that opens the dialog and one that confirms it, so pressing it twice stops
// the program and quits. The overlay is set directly so that each key is tried alone; 'y' is
// covered by the test above.
TEST(ProgramInput, EveryConfirmingKeyOfTheQuitDialogAsksToStopTheProgram) {
    for (const auto& k : {KeyEvent::key(KeyCode::Enter), KeyEvent::character(U'q'), KeyEvent::character(U's')}) {
        App app = launched_app("exec sleep 1000");
        ProgramReaper reaper(app);
        app.overlay = Overlay::QuitDialog;
        handle_key(app, k, t0());
        EXPECT_TRUE(app.quit);
        EXPECT_EQ(app.stop_requests, 1u);
    }
}

TEST(ProgramInput, QuitButtonsWhileRunningAndAfterTheExit) {
    {
        App app = launched_app("exec sleep 1000");
        ProgramReaper reaper(app);
        EXPECT_TRUE(program_running(app));
        press(app, ButtonId::Quit, t0());
        EXPECT_EQ(app.overlay, Overlay::QuitDialog);
        EXPECT_FALSE(app.quit);
        press(app, ButtonId::StopAndQuit, t0());
        EXPECT_TRUE(app.quit);
        EXPECT_EQ(app.stop_requests, 1u);
    }
    {
        App app = exited_app();
        EXPECT_FALSE(program_running(app));
        press(app, ButtonId::Quit, t0());
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_TRUE(app.quit);

        // A new App, since the one above has already quit and would pass the check whatever this
        // button did.
        App other = exited_app();
        press(other, ButtonId::StopAndQuit, t0());
        EXPECT_TRUE(other.quit);
        EXPECT_EQ(other.stop_requests, 0u);  // nothing left to stop

        App keyed = exited_app();
        handle_key(keyed, KeyEvent::character(U'q'), t0());
        EXPECT_TRUE(keyed.quit);
    }
}

TEST(ProgramInput, EndOfRunClosesTheQuitDialogAndShowsTheReport) {
    App app = exited_app();
    app.screen = Screen::Output;
    app.overlay = Overlay::QuitDialog;
    // Gives the end of the run something to clear. Screen, overlay and back stack all start out
    // different from what is expected, so none of the checks can pass by default.
    app.back_stack.push_back(BackEntry{RowKey::call("1:c"), std::nullopt, false, Screen::Overview});
    end_of_run(app, t0());
    EXPECT_EQ(app.screen, Screen::Summary);
    EXPECT_EQ(app.overlay, Overlay::None);
    EXPECT_TRUE(app.back_stack.empty());
    EXPECT_EQ(test::status_text(app), "The program has ended: here is its report. Press q to quit.");
    EXPECT_FALSE(app.quit);
}

}  // namespace
}  // namespace vw
