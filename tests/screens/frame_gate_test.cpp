// When the dashboard loop draws: a turn with nothing new draws nothing; new events, keys, clicks, a
// resize, a moving clock, an expiring status and a turning spinner draw.
#include "screens/frame_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.hpp"
#include "app/input_handling.hpp"
#include "app/run_control.hpp"
#include "screens/frame_test_support.hpp"
#include "state/event_builders.hpp"

namespace vw {
namespace {

using namespace std::chrono_literals;
using test::t0;

// Both dimensions lie above the 50 columns and 10 rows a frame needs, so the tests compare real
// screens and not the notice about a small terminal.
constexpr std::uint16_t frame_width = 120;
constexpr std::uint16_t frame_height = 40;

// What the state holds: only finished work, or also a call in flight, or also a running run.
enum class Work { Finished, CallInFlight, RunRunning };

// A replay that has played to its end: the clock stays where the run ended.
App ended_replay(Work work, Screen screen) {
    App app = test::app_for(SourceKind::Replay);
    app.state.apply_event(test::call_start("1", 100, "classify"));
    app.state.apply_event(test::call_end("1", 101));
    app.state.apply_event(test::agent_start("r1", 100, "fixer", "repair"));
    app.state.apply_event(test::agent_end("r1", 102, true, 0));
    // This call gets a start and no end, so it is still in flight at 103. The run r2 on the next
    // line is left open in the same way.
    if (work == Work::CallInFlight) app.state.apply_event(test::call_start("2", 102, "classify"));
    if (work == Work::RunRunning) app.state.apply_event(test::agent_start("r2", 102, "fixer", "repair"));
    app.state.set_now(103);
    // The end is put at the clock's own second, after the latest event at 102, so the tests start
    // from a finished replay without having to play one.
    app.ended_at = 103;
    app.end_shown = true;
    app.screen = screen;
    return app;
}

// The loops over screens below take their cases from this list, so a screen is covered by them
// only if it stands here.
constexpr Screen all_screens[] = {Screen::Overview, Screen::Calls, Screen::Agents, Screen::Summary, Screen::Output};

// With no call of drawn() the gate has no frame to compare with, so it must ask for one even
// though nothing in the App has changed.
TEST(FrameGate, TheFirstTurnDraws) {
    const App app = ended_replay(Work::Finished, Screen::Overview);
    const FrameGate gate;
    EXPECT_TRUE(gate.must_draw(app, frame_width, frame_height));
}

TEST(FrameGate, ATurnWithNothingNewDrawsNothing) {
    for (const Screen screen : all_screens) {
        App app = ended_replay(Work::Finished, screen);
        FrameGate gate;
        gate.drawn(app, frame_width, frame_height);
        // Asking must_draw records nothing, so the three turns, at 0, 1 and 2 seconds, are all
        // compared with the one frame recorded before the loop.
        for (int turn = 0; turn < 3; ++turn) {
            tick(app, 5000, t0() + std::chrono::seconds(turn));  // nothing left to play
            EXPECT_FALSE(gate.must_draw(app, frame_width, frame_height)) << tab_name(screen) << ", turn " << turn;
        }
    }
}

TEST(FrameGate, WhatChangesAFrameDrawsIt) {
    struct Case {
        std::string name;
        Work work;
        Screen screen;
        std::function<void(App&)> change;
        bool draws;
    };
    // Only the tick count moves here, so a case that draws after it does so for its spinner, and a
    // case with no spinner must stay still.
    const auto next_tick = [](App& app) { ++app.tick_count; };
    const std::vector<Case> cases = {
        {"a spinner of a call in flight turns", Work::CallInFlight, Screen::Overview, next_tick, true},
        {"a spinner of a running run turns", Work::RunRunning, Screen::Overview, next_tick, true},
        {"the Calls screen's spinner turns", Work::CallInFlight, Screen::Calls, next_tick, true},
        {"the Agents screen's spinner turns", Work::RunRunning, Screen::Agents, next_tick, true},
        {"no spinner on Summary", Work::CallInFlight, Screen::Summary, next_tick, false},
        {"no spinner on Output", Work::RunRunning, Screen::Output, next_tick, false},
        {"no spinner when all is finished", Work::Finished, Screen::Agents, next_tick, false},
        {"the running clock moves", Work::Finished, Screen::Summary, [](App& a) { a.state.set_now(103.1); }, true},
        {"a new event", Work::Finished, Screen::Summary,
         [](App& a) { a.state.apply_event(test::call_start("3", 103, "classify")); }, true},
        {"a key", Work::Finished, Screen::Overview, [](App& a) { handle_key(a, KeyEvent::character('3'), t0()); },
         true},
        {"a key that is bound to nothing", Work::Finished, Screen::Overview,
         [](App& a) { handle_key(a, KeyEvent::character('z'), t0()); }, true},
        {"a key released", Work::Finished, Screen::Overview,
         [](App& a) {
             // The same '3' pressed is a case above that draws. Only the kind differs here, so
             // this shows that handle_key leaves nothing behind for the gate when a key is
             // released.
             KeyEvent release = KeyEvent::character('3');
             release.kind = KeyKind::Release;
             handle_key(a, release, t0());
         },
         false},
        {"a click", Work::Finished, Screen::Overview,
         [](App& a) { handle_mouse(a, MouseEvent::left_press(1, 1), t0()); }, true},
        {"a status message set", Work::Finished, Screen::Overview,
         [](App& a) { handle_key(a, KeyEvent::character('f'), t0()); }, true},
    };
    // Each case builds its own App and gate and records a frame before the change, so no case sees
    // what another one changed.
    for (const Case& c : cases) {
        App app = ended_replay(c.work, c.screen);
        FrameGate gate;
        gate.drawn(app, frame_width, frame_height);
        c.change(app);
        EXPECT_EQ(gate.must_draw(app, frame_width, frame_height), c.draws) << c.name;
    }
}

TEST(FrameGate, AResizeDraws) {
    const App app = ended_replay(Work::Finished, Screen::Summary);
    FrameGate gate;
    gate.drawn(app, frame_width, frame_height);
    // Both sizes are compared with the recorded 120×40: one row more, then one column less. Either
    // dimension alone is enough to draw.
    EXPECT_TRUE(gate.must_draw(app, frame_width, frame_height + 1));
    EXPECT_TRUE(gate.must_draw(app, frame_width - 1, frame_height));
}

TEST(FrameGate, AnExpiringStatusDrawsOnceWhenItGoes) {
    App app = ended_replay(Work::Finished, Screen::Summary);
    // This tick runs before the gate records its frame, so whatever a first tick changes in the
    // App is already part of that frame and cannot be taken for the message expiring.
    tick(app, 5000, t0());
    set_status(app, "Showing everything.", t0());
    FrameGate gate;
    gate.drawn(app, frame_width, frame_height);
    tick(app, 5000, t0() + 4s);
    EXPECT_FALSE(gate.must_draw(app, frame_width, frame_height)) << "the message is still shown";
    // The message goes at exactly its lifetime, not one tick later. Four seconds, checked above,
    // is still within it.
    tick(app, 5000, t0() + status_lifetime);
    EXPECT_FALSE(app.status_message);
    EXPECT_TRUE(gate.must_draw(app, frame_width, frame_height)) << "the message has gone";
    // The frame without the message has to be recorded, or the next check would still compare with
    // the one that showed it and ask for a second draw.
    gate.drawn(app, frame_width, frame_height);
    tick(app, 5000, t0() + status_lifetime + 1s);
    EXPECT_FALSE(gate.must_draw(app, frame_width, frame_height));
}

TEST(FrameGate, ATerminalThatLostItsScreenDraws) {
    const App app = ended_replay(Work::Finished, Screen::Summary);
    FrameGate gate;
    gate.drawn(app, frame_width, frame_height);
    // The App and the size are those of the recorded frame, which would mean no drawing.
    // Forgetting that record is what makes the gate ask again.
    gate.forget();
    EXPECT_TRUE(gate.must_draw(app, frame_width, frame_height));
}

// The gate trusts shows_spinner: a frame it says has no spinner must not change with the tick.
TEST(FrameGate, AFrameWithoutASpinnerIsTheSameAtTheNextTick) {
    for (const Work work : {Work::Finished, Work::CallInFlight, Work::RunRunning}) {
        for (const Screen screen : all_screens) {
            for (const Overlay overlay : {Overlay::None, Overlay::Help}) {
                App app = ended_replay(work, screen);
                app.overlay = overlay;
                const std::vector<std::string> before = test::draw(app, frame_width, frame_height).rows;
                ++app.tick_count;
                const std::vector<std::string> after = test::draw(app, frame_width, frame_height).rows;
                // The check goes one way only. A spinner reported where the rows stay equal costs
                // a needless draw, but rows that change unreported would leave the spinner
                // standing still on the terminal.
                if (before != after) {
                    EXPECT_TRUE(shows_spinner(app)) << tab_name(screen) << ", work " << static_cast<int>(work);
                }
            }
        }
    }
}

}  // namespace
}  // namespace vw
