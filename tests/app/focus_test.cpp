// Below the lists: Enter into an agent run's steps and on into one step, Enter into a whole call,
// moving and scrolling there with the keys and the mouse, and Esc back one level at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input_handling.hpp"
#include "app/selection_lists.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using namespace vw::test;

void press_key(App& app, KeyEvent key) { handle_key(app, key, t0()); }
void press_key(App& app, KeyCode code) { handle_key(app, KeyEvent::key(code), t0()); }
void press_key(App& app, char32_t c) { handle_key(app, KeyEvent::character(c), t0()); }

// On the Agents screen: run "long" with `steps` steps (numbered from 1), started after "short"
// with none, so "long" is listed first.
App agents_app(std::uint32_t steps) {
    App app = app_for(SourceKind::Replay);
    app.screen = Screen::Agents;
    app.state.apply_event(agent_start("short", 50, "a", "t"));
    app.state.apply_event(agent_start("long", 100, "coder", "fix"));
    for (std::uint32_t n = 1; n <= steps; ++n) app.state.apply_event(agent_step("long", 100 + n, n, "read", "f", 1));
    return app;
}

std::uint32_t step_number(const App& app) {
    const StepRecord* step = selected_step(app);
    return step != nullptr ? step->n : 0;
}

TEST(StepFocus, TheCursorReachesTheFirstAndTheLastOfTwoHundredSteps) {
    App app = agents_app(200);
    EXPECT_EQ(selected_step(app), nullptr);
    press_key(app, KeyCode::Enter);  // into the steps, on the newest
    EXPECT_EQ(app.runs.selected, "long");
    EXPECT_EQ(step_number(app), 200u);
    struct Move {
        const char* name;
        KeyEvent key;
        std::uint32_t step;
    };
    const std::vector<Move> moves = {
        {"down at the last stays", KeyEvent::key(KeyCode::Down), 200},
        {"home: the first", KeyEvent::key(KeyCode::Home), 1},
        {"up at the first stays", KeyEvent::key(KeyCode::Up), 1},
        {"page down", KeyEvent::key(KeyCode::PageDown), 11},
        {"j", KeyEvent::character(U'j'), 12},
        {"k", KeyEvent::character(U'k'), 11},
        {"end: the last", KeyEvent::key(KeyCode::End), 200},
        {"page up", KeyEvent::key(KeyCode::PageUp), 190},
        {"g", KeyEvent::character(U'g'), 1},
        {"G", KeyEvent::character(U'G'), 200},
    };
    for (const Move& m : moves) {
        press_key(app, m.key);
        EXPECT_EQ(step_number(app), m.step) << m.name;
        EXPECT_EQ(app.runs.selected, "long") << m.name;  // the runs stay where they were
    }
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(step_number(app), 199u);
}

TEST(StepFocus, EnterOpensTheStepAndEscGoesBackOneLevelAtATime) {
    App app = agents_app(3);
    press_key(app, KeyCode::Enter);
    press_key(app, KeyCode::Up);
    press_key(app, KeyCode::Enter);  // opens step 2
    EXPECT_TRUE(app.steps.open);
    EXPECT_EQ(step_number(app), 2u);
    press_key(app, KeyCode::Enter);  // already open: nothing more
    EXPECT_TRUE(app.steps.open);

    // Open, the moves scroll the step's text, as far as the last frame said it goes.
    app.view.scrolled = Scrolled::Step;
    app.view.scroll_limit = 5;
    press_key(app, KeyCode::Down);
    EXPECT_EQ(app.steps.scroll, 1u);
    press_key(app, KeyCode::End);
    EXPECT_EQ(app.steps.scroll, 5u);
    press_key(app, KeyCode::Up);
    EXPECT_EQ(app.steps.scroll, 4u);
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(app.steps.scroll, 3u);
    EXPECT_EQ(step_number(app), 2u);

    press_key(app, KeyCode::Esc);  // the step closes: back to the steps, the cursor where it was
    EXPECT_FALSE(app.steps.open);
    EXPECT_EQ(step_number(app), 2u);
    press_key(app, KeyCode::Backspace);  // out of the steps: back to the runs
    EXPECT_FALSE(app.steps.selected.has_value());
    EXPECT_EQ(app.screen, Screen::Agents);
    press_key(app, KeyCode::Down);  // the runs move again
    EXPECT_EQ(app.runs.selected, "short");
    press_key(app, KeyCode::Esc);  // and then the ways back of the lists
    EXPECT_EQ(app.screen, Screen::Overview);
}

TEST(StepFocus, NothingToEnterInARunWithoutSteps) {
    App app = agents_app(0);
    press_key(app, KeyCode::Enter);
    EXPECT_FALSE(app.steps.selected.has_value());
    App none = app_for(SourceKind::Replay);
    none.screen = Screen::Agents;
    press_key(none, KeyCode::Enter);
    EXPECT_FALSE(none.steps.selected.has_value());
}

TEST(StepFocus, ClickOnAStepPutsTheCursorThereAndAClickAgainOpensIt) {
    App app = agents_app(10);
    app.targets = {ClickTarget{Action::select(RowKey::run("short")), 5, 0, 80},
                   ClickTarget{Action::select(RowKey::step("long", 3)), 12, 0, 80},
                   ClickTarget{Action::select(RowKey::step("long", 4)), 13, 0, 80}};
    handle_mouse(app, MouseEvent::left_press(10, 12), t0());
    EXPECT_EQ(step_number(app), 4u);
    EXPECT_FALSE(app.steps.open);
    handle_mouse(app, MouseEvent::left_press(10, 13), t0());
    EXPECT_EQ(step_number(app), 5u);
    EXPECT_FALSE(app.steps.open);
    handle_mouse(app, MouseEvent::left_press(10, 13), t0());
    EXPECT_TRUE(app.steps.open);
    // Another run leaves the steps of this one.
    handle_mouse(app, MouseEvent::left_press(10, 5), t0());
    EXPECT_EQ(app.runs.selected, "short");
    EXPECT_FALSE(app.steps.selected.has_value());
    EXPECT_FALSE(app.steps.open);
}

TEST(CallFocus, EnterOpensTheCallWhichScrollsAndEscClosesIt) {
    App app = app_for(SourceKind::Replay);
    app.screen = Screen::Calls;
    press_key(app, KeyCode::Enter);  // no calls: nothing to open
    EXPECT_FALSE(app.calls.open);
    EXPECT_EQ(open_call(app), nullptr);

    app.state.apply_event(call_start("old", 100, "f"));
    app.state.apply_event(call_start("new", 200, "f"));
    press_key(app, KeyCode::Enter);  // the current call, the newest, is pinned as the selection
    ASSERT_NE(open_call(app), nullptr);
    EXPECT_EQ(open_call(app)->key, "new");
    EXPECT_EQ(app.calls.selected, "new");

    app.view.scrolled = Scrolled::Call;
    app.view.scroll_limit = 3;
    press_key(app, KeyCode::PageDown);
    EXPECT_EQ(app.calls.scroll, 3u);
    press_key(app, U'k');
    EXPECT_EQ(app.calls.scroll, 2u);
    press_key(app, KeyCode::Home);
    EXPECT_EQ(app.calls.scroll, 0u);
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.calls.scroll, 1u);
    EXPECT_EQ(app.calls.selected, "new");  // scrolling never moves to another call

    press_key(app, KeyCode::Esc);
    EXPECT_FALSE(app.calls.open);
    EXPECT_EQ(app.screen, Screen::Calls);
    press_key(app, KeyCode::Down);
    EXPECT_EQ(app.calls.selected, "old");
}

TEST(Focus, FailuresOpeningARowAndSearchingLeaveIt) {
    const auto focused = [] {
        App app = agents_app(3);
        press_key(app, KeyCode::Enter);
        press_key(app, KeyCode::Enter);
        return app;
    };
    App failures = focused();
    press_key(failures, U'f');
    EXPECT_FALSE(failures.steps.selected.has_value());
    EXPECT_FALSE(failures.steps.open);

    App opened = focused();
    open(opened, RowKey::run("short"));
    EXPECT_FALSE(opened.steps.selected.has_value());
    EXPECT_EQ(opened.runs.selected, "short");

    App searching = focused();
    press_key(searching, U'/');
    EXPECT_FALSE(searching.steps.selected.has_value());
    EXPECT_TRUE(searching.search_prompt.has_value());

    // Another screen keeps it, and Esc there is that screen's own.
    App away = focused();
    press_key(away, U'3');
    press_key(away, KeyCode::Esc);
    EXPECT_TRUE(away.steps.open);
    EXPECT_EQ(away.screen, Screen::Overview);
}

}  // namespace
}  // namespace vw
