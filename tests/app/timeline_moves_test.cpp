// The Timeline's keys and clicks over what a frame laid out: the selection, zoom and pan keeping
// the selected row in view, following the clock, and opening a row and coming back.
#include "app/timeline_moves.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/input_handling.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using namespace vw::test;

// Twenty calls of a second, one every 10 s from 1000, the clock at 1200; a frame drew the
// Timeline following the clock over 100 columns (1000 to 1240), five rows shown from the
// fifteenth.
App twenty_calls() {
    App app = app_for(SourceKind::EventsFile);
    for (int i = 0; i < 20; ++i) {
        const std::string key = "c" + std::to_string(i);
        app.state.apply_event(call_start(key, 1000 + 10.0 * i, "app.f"));
        app.state.apply_event(call_end(key, 1001 + 10.0 * i, {.seconds = 1}));
    }
    app.state.set_now(1200);
    app.screen = Screen::Timeline;
    app.view.screen = Screen::Timeline;
    app.view.timeline = TimelineFrame{timeline_window(app, 100), 100, 15, 5};
    return app;
}

void press(App& app, KeyEvent key) { handle_key(app, key, t0()); }
KeyEvent ch(char32_t c) { return KeyEvent::character(c); }
KeyEvent key(KeyCode code) { return KeyEvent::key(code); }

// What the frame would lay out next: the window as the App stands, the rows kept.
void redrawn(App& app) { app.view.timeline.window = timeline_window(app, 100); }

bool shows(const App& app, const std::string& call) {
    const TimeWindow w = timeline_window(app, 100);
    const double start = app.state.find_call(call)->started;
    return start >= w.start && start < w.end();
}

TEST(TimelineMoves, FollowingShowsTheWholeRunAndTheNewestRow) {
    App app = twenty_calls();
    EXPECT_TRUE(app.timeline.follow);
    EXPECT_EQ(timeline_window(app, 100), (TimeWindow{1000, 240}));
    EXPECT_EQ(current_timeline_position(timeline_rows(app), app.timeline.rows.selected), 19u);
}

TEST(TimelineMoves, ZoomKeepsTheSelectedRowInView) {
    App app = twenty_calls();
    press(app, key(KeyCode::Up));  // c18, at 1180
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c18"));
    for (int i = 0; i < 4; ++i) {
        press(app, ch(U'+'));
        redrawn(app);
        EXPECT_TRUE(shows(app, "c18"));
        EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c18"));
    }
    EXPECT_FALSE(app.timeline.follow);
    EXPECT_DOUBLE_EQ(timeline_window(app, 100).span, 15.0);
    // Zoomed out again it stands where it began.
    for (int i = 0; i < 4; ++i) {
        press(app, ch(U'-'));
        redrawn(app);
    }
    EXPECT_EQ(timeline_window(app, 100), (TimeWindow{1000, 240}));
}

TEST(TimelineMoves, PanningStopsFollowingAndTheSelectionStaysOnARowInTheWindow) {
    App app = twenty_calls();
    press(app, ch(U'+'));
    press(app, ch(U'+'));  // 60 s around c19's start, at 1190, where it stood: from 1142.5
    redrawn(app);
    press(app, key(KeyCode::Left));
    redrawn(app);
    EXPECT_FALSE(app.timeline.follow);
    EXPECT_EQ(app.screen, Screen::Timeline);
    const TimeWindow after_one = timeline_window(app, 100);
    EXPECT_DOUBLE_EQ(after_one.start, 1142.5 - 15);
    // Three more quarters back: c19 is out of the window, the selection goes to the first row
    // the window shows, and the rows shown scroll to it.
    for (int i = 0; i < 3; ++i) {
        press(app, ch(U'h'));
        redrawn(app);
    }
    ASSERT_TRUE(app.timeline.rows.selected.has_value());
    EXPECT_TRUE(shows(app, app.timeline.rows.selected->text));
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c13"));
    EXPECT_EQ(app.timeline.rows.scroll, 13u);
    press(app, key(KeyCode::Right));
    EXPECT_DOUBLE_EQ(timeline_window(app, 100).start, after_one.start - 2 * 15);
}

TEST(TimelineMoves, EndOnTheNewestRowFollowsTheClockAgain) {
    App app = twenty_calls();
    press(app, ch(U'l'));
    EXPECT_FALSE(app.timeline.follow);
    press(app, key(KeyCode::Home));
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c0"));
    EXPECT_EQ(app.timeline.rows.scroll, 0u);
    // The first End goes to the newest row, the second follows the clock.
    press(app, key(KeyCode::End));
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c19"));
    EXPECT_FALSE(app.timeline.follow);
    press(app, key(KeyCode::End));
    EXPECT_TRUE(app.timeline.follow);
    EXPECT_FALSE(app.timeline.rows.selected.has_value());
    EXPECT_EQ(timeline_window(app, 100), (TimeWindow{1000, 240}));
}

TEST(TimelineMoves, ARowWhoseStartTheWindowMissesBringsTheWindowToIt) {
    App app = twenty_calls();
    for (int i = 0; i < 3; ++i) {
        press(app, ch(U'+'));
        redrawn(app);
    }
    ASSERT_FALSE(shows(app, "c0"));
    press(app, key(KeyCode::Home));
    redrawn(app);
    EXPECT_TRUE(shows(app, "c0"));
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c0"));
}

TEST(TimelineMoves, EnterOpensTheRowAndEscComesBackToTheSamePlace) {
    App app = twenty_calls();
    press(app, key(KeyCode::PageUp));
    press(app, ch(U'-'));
    redrawn(app);
    const TimelineState before = app.timeline;
    press(app, key(KeyCode::Enter));
    EXPECT_EQ(app.screen, Screen::Calls);
    EXPECT_EQ(app.calls.selected, "c9");
    press(app, key(KeyCode::Esc));
    EXPECT_EQ(app.screen, Screen::Timeline);
    EXPECT_EQ(app.timeline, before);
}

TEST(TimelineMoves, AClickSelectsAndASecondClickOpens) {
    App app = twenty_calls();
    app.state.apply_event(agent_start("r", 1195, "coder", "fix"));
    app.targets = {ClickTarget{Action::select(RowKey::call("c3")), 5, 0, 100},
                   ClickTarget{Action::select(RowKey::run("r")), 6, 0, 100}};
    const auto click = [&](std::uint16_t row) { handle_mouse(app, MouseEvent::left_press(10, row), t0()); };
    click(5);
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c3"));
    EXPECT_EQ(app.screen, Screen::Timeline);
    click(6);
    EXPECT_EQ(app.timeline.rows.selected, RowKey::run("r"));
    click(6);
    EXPECT_EQ(app.screen, Screen::Agents);
    EXPECT_EQ(app.runs.selected, "r");
    // The wheel moves the selection a row.
    press(app, key(KeyCode::Esc));
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(app.timeline.rows.selected, RowKey::call("c19"));
}

}  // namespace
}  // namespace vw
