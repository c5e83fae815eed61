// Mouse input: which target a click hits, what tabs, buttons and rows do when clicked, clicks
// around dialogs, the wheel, and the mouse events that are ignored.
#include <gtest/gtest.h>

#include <vector>

#include "app/input_handling.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using test::app_for;
using test::t0;
using test::view_of;

// Sends mouse events to handle_mouse on Apps whose click targets are written by hand in place of a
// drawn frame, then checks what changed. A target covers one row from column `first` up to but not
// including `end`. Where targets overlap, the later one in app.targets wins, so their order
// matters. Several tests click repeatedly on one App, because what a click does depends on what an
// earlier one selected. The wheel test also fills app.view with the rows and scroll range that a
// frame would have recorded.
ClickTarget target(Action action, uint16_t row, uint16_t first, uint16_t end) {
    return ClickTarget{std::move(action), row, first, end};
}

// Takes the column first, while target() takes the row first: click(app, 5, 1) hits a target made
// with row 1 and columns 3 to 8.
void click(App& app, uint16_t column, uint16_t row) { handle_mouse(app, MouseEvent::left_press(column, row), t0()); }

TEST(Click, HitsWithinTheColumnsOfTheClickedRowOnly) {
    struct Case {
        uint16_t column;
        uint16_t row;
        bool hit;
    };
    // A tab over columns 3..7 of row 1.
    for (const Case c : {Case{3, 1, true}, Case{7, 1, true}, Case{8, 1, false}, Case{2, 1, false}, Case{5, 0, false},
                         Case{5, 2, false}}) {
        App app = app_for(SourceKind::EventsFile);
        app.targets = {target(Action::tab(Screen::Calls), 1, 3, 8)};
        click(app, c.column, c.row);
        // A miss leaves the App on the Overview, the screen it starts on.
        EXPECT_EQ(app.screen, c.hit ? Screen::Calls : Screen::Overview) << c.column << "," << c.row;
    }
}

TEST(Click, TheLastTargetHitWinsSoADialogButtonBeatsTheDialogBody) {
    App app = app_for(SourceKind::EventsFile);
    app.overlay = Overlay::Help;
    // On row 11 the button lies over the dialog body in columns 60 to 66. Column 30 finds only
    // Inside, which absorbs the click; column 60 finds both, and the button wins because it comes
    // later in the list.
    app.targets = {target(ButtonId::Inside, 10, 5, 75), target(ButtonId::Inside, 11, 5, 75),
                   target(ButtonId::CloseOverlay, 11, 60, 67)};
    click(app, 30, 11);  // inside the dialog, on no button
    EXPECT_EQ(app.overlay, Overlay::Help);
    click(app, 60, 11);
    EXPECT_EQ(app.overlay, Overlay::None);
}

TEST(Click, OutsideADialogClosesItOutsideEverythingDoesNothing) {
    for (const Overlay overlay : {Overlay::Help, Overlay::QuitDialog}) {
        App app = app_for(SourceKind::EventsFile);
        app.overlay = overlay;
        app.targets = {target(ButtonId::Inside, 10, 5, 75)};
        // No target covers this cell. With a dialog open that counts as a click outside, which
        // closes the dialog; for the quit dialog this means cancel, so quit stays false.
        click(app, 0, 0);
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_FALSE(app.quit);
    }
    // With no dialog open, a click that hits nothing must also keep the current selection.
    App app = app_for(SourceKind::EventsFile);
    app.rows.selected = RowKey::function("f");
    app.targets = {target(Action::select(RowKey::function("f")), 3, 0, 80)};
    const auto before = view_of(app);
    click(app, 10, 9);
    EXPECT_EQ(view_of(app), before);
}

TEST(Click, TabsSwitchScreensAndForgetTheWayBackOnlyOnAChange) {
    App app = app_for(SourceKind::EventsFile);
    app.screen = Screen::Calls;
    app.back_stack.push_back(BackEntry{RowKey::function("f"), std::nullopt, false, Screen::Overview});
    app.targets = {target(Action::tab(Screen::Calls), 1, 0, 9), target(Action::tab(Screen::Summary), 1, 10, 20)};
    // Clicking the tab of the current screen is not a change, so the way back survives.
    click(app, 2, 1);
    EXPECT_EQ(app.screen, Screen::Calls);
    EXPECT_EQ(app.back_stack.size(), 1u);
    click(app, 12, 1);
    EXPECT_EQ(app.screen, Screen::Summary);
    EXPECT_TRUE(app.back_stack.empty());
}

TEST(Click, ButtonsArePressed) {
    App app = app_for(SourceKind::EventsFile);
    app.function_filter = "mod.f";
    // The clicks below use edge columns on purpose: 10 is the first column of the pause button,
    // and 29 is the last of the failures button, whose end is 30.
    app.targets = {target(ButtonId::ClearFunctionFilter, 1, 50, 60), target(ButtonId::PauseToggle, 9, 10, 20),
                   target(ButtonId::FailuresToggle, 9, 21, 30), target(ButtonId::HelpToggle, 9, 31, 40),
                   target(ButtonId::Quit, 9, 41, 50)};
    click(app, 55, 1);
    EXPECT_FALSE(app.function_filter.has_value());
    EXPECT_FALSE(app.status_message.has_value());  // dropping the filter says nothing
    click(app, 10, 9);
    EXPECT_TRUE(app.paused);
    click(app, 29, 9);
    EXPECT_TRUE(app.failures_only);
    click(app, 31, 9);
    EXPECT_EQ(app.overlay, Overlay::Help);
    // The help is still open from the click before. A click that hits a button is handled as that
    // button, not as a click outside the dialog.
    click(app, 45, 9);
    EXPECT_TRUE(app.quit);
}

// The first click on a run or a call selects it; a click on the one selected opens it as Enter
// does: a run's steps, a call in full.
TEST(Click, RowsOfTheAgentsAndCallsScreensSelectAtOnceAndOpenOnTheSecondClick) {
    // An App over an agents directory starts on the Agents screen, so no screen is set here.
    App agents = app_for(SourceKind::AgentsDir);
    agents.state.apply_event(test::agent_start("r1", 100, "coder", "fix"));
    agents.state.apply_event(test::agent_start("r2", 200, "coder", "fix"));
    for (std::uint32_t n = 1; n <= 3; ++n) agents.state.apply_event(test::agent_step("r1", 100 + n, n, "read", "f", 1));
    agents.targets = {target(Action::select(RowKey::run("r2")), 4, 0, 80),
                      target(Action::select(RowKey::run("r1")), 5, 0, 80)};
    click(agents, 0, 5);
    EXPECT_EQ(agents.runs.selected, "r1");
    EXPECT_FALSE(agents.steps.selected.has_value());
    click(agents, 0, 5);
    // The selection is an index counted from 0 while steps are numbered from 1, so the newest of
    // three steps is 2.
    EXPECT_EQ(agents.steps.selected, 2u);  // into its steps, on the newest
    EXPECT_EQ(agents.screen, Screen::Agents);
    // The Agents screen keeps its selection in app.runs and opens the steps in place, so neither
    // the Overview's selection nor the way back is touched.
    EXPECT_FALSE(agents.rows.selected.has_value());
    EXPECT_TRUE(agents.back_stack.empty());
    click(agents, 0, 4);  // another run: selected, out of the steps
    EXPECT_EQ(agents.runs.selected, "r2");
    EXPECT_FALSE(agents.steps.selected.has_value());

    App calls = app_for(SourceKind::EventsFile);
    calls.screen = Screen::Calls;
    calls.state.apply_event(test::call_start("c", 100, "mod.f"));
    // The newer call d would be the current one with nothing selected. Clicking c therefore shows
    // that the clicked row is taken and not the newest.
    calls.state.apply_event(test::call_start("d", 200, "mod.f"));
    const std::string key = "c";
    calls.targets = {target(Action::select(RowKey::call(key)), 5, 0, 80)};
    click(calls, 0, 5);
    EXPECT_EQ(calls.calls.selected, key);
    EXPECT_FALSE(calls.calls.open);
    click(calls, 0, 5);
    EXPECT_TRUE(calls.calls.open);
    EXPECT_EQ(calls.calls.selected, key);
    EXPECT_EQ(calls.screen, Screen::Calls);
    EXPECT_TRUE(calls.back_stack.empty());
}

TEST(Click, ClickThenClickAgainOpensAFunctionAndEscReturns) {
    App app = app_for(SourceKind::EventsFile);
    // The dots and angle brackets in the name check that it becomes the filter unchanged.
    const RowKey row = RowKey::function("app.main.<locals>.summarize");
    app.targets = {target(Action::select(RowKey::function("other")), 4, 0, 80), target(Action::select(row), 5, 0, 80)};

    click(app, 3, 5);
    EXPECT_EQ(app.rows.selected, row);
    EXPECT_EQ(app.screen, Screen::Overview);

    // The column differs from the first click: what makes this the second click is that it hits
    // the row already selected, not the same cell.
    click(app, 40, 5);
    EXPECT_EQ(app.screen, Screen::Calls);
    EXPECT_EQ(app.function_filter, "app.main.<locals>.summarize");

    // Esc undoes the whole opening: the screen, the filter it set and the entry it pushed, with
    // the row still selected.
    handle_key(app, KeyEvent::key(KeyCode::Esc), t0());
    EXPECT_EQ(app.screen, Screen::Overview);
    EXPECT_EQ(app.rows.selected, row);
    EXPECT_FALSE(app.function_filter.has_value());
    EXPECT_TRUE(app.back_stack.empty());
}

TEST(Click, ARowOfAnotherKindOnTheAgentsScreenUsesTheRowSelection) {
    // Only a run's row is selected at once on the Agents screen; any other row selects, then opens.
    App app = app_for(SourceKind::AgentsDir);
    app.targets = {target(Action::select(RowKey::call("1:c")), 5, 0, 80)};
    click(app, 0, 5);
    EXPECT_EQ(app.rows.selected, RowKey::call("1:c"));
    EXPECT_FALSE(app.runs.selected.has_value());
    // The second click opens the call on its own screen, and its key moves into the selection of
    // the Calls list.
    click(app, 0, 5);
    EXPECT_EQ(app.screen, Screen::Calls);
    EXPECT_EQ(app.calls.selected, "1:c");
}

TEST(Wheel, MovesOneRowOrThreeOutputLinesAndNothingUnderADialog) {
    App app = app_for(SourceKind::EventsFile);
    app.screen = Screen::Output;
    // Each notch is three lines, so two up give 6 and one down returns to 3. Output scroll grows
    // upwards, the reverse of the help below, where the wheel down raises it.
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(app.output.scroll, 6u);
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.output.scroll, 3u);

    app.screen = Screen::Overview;
    // The wheel moves through the rows of the last frame. With nothing selected, the first notch
    // down picks the first row, a, instead of skipping past it.
    app.view.rows = {ViewRow{RowKey::function("a"), 3}, ViewRow{RowKey::function("b"), 4}};
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.rows.selected, RowKey::function("a"));
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.rows.selected, RowKey::function("b"));
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(app.rows.selected, RowKey::function("a"));

    // Under the help the wheel scrolls it, as far as the last frame showed it could go; under the
    // quit dialog, which does not scroll, it does nothing.
    app.overlay = Overlay::Help;
    app.view.overlay = Overlay::Help;
    app.view.scrolled = Scrolled::Help;
    app.view.scroll_limit = 4;
    auto before = view_of(app);
    for (int i = 0; i < 3; ++i) handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.help.scroll, 3u);
    // The limit is 4, so from 3 only the first of these notches counts. The excess is not stored:
    // one notch up goes straight to 3.
    for (int i = 0; i < 3; ++i) handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    EXPECT_EQ(app.help.scroll, 4u);
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(app.help.scroll, 3u);
    // The help's scroll was meant to change, so it is copied into the snapshot and the comparison
    // covers everything else.
    before.help = app.help;
    EXPECT_EQ(view_of(app), before);  // the screen's selection stays as it was

    app.overlay = Overlay::QuitDialog;
    before = view_of(app);
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelDown), t0());
    handle_mouse(app, MouseEvent::wheel(MouseKind::WheelUp), t0());
    EXPECT_EQ(view_of(app), before);
    EXPECT_EQ(app.help.scroll, 3u);
}

TEST(Mouse, OtherEventsAreIgnored) {
    const std::vector<MouseEvent> ignored = {
        {MouseKind::Release, MouseButton::Left, 5, 1, {}},    {MouseKind::Drag, MouseButton::Left, 5, 1, {}},
        {MouseKind::Move, MouseButton::None, 5, 1, {}},       {MouseKind::Press, MouseButton::Right, 5, 1, {}},
        {MouseKind::Press, MouseButton::Middle, 5, 1, {}},    {MouseKind::WheelLeft, MouseButton::None, 5, 1, {}},
        {MouseKind::WheelRight, MouseButton::None, 5, 1, {}},
    };
    for (const Overlay overlay : {Overlay::None, Overlay::Help}) {
        for (const auto& event : ignored) {
            App app = app_for(SourceKind::EventsFile);
            app.overlay = overlay;
            // The events all point at column 5 of row 1, inside this tab, so one wrongly taken for
            // a left press would switch to Calls.
            app.targets = {target(Action::tab(Screen::Calls), 1, 0, 10)};
            const auto before = view_of(app);
            handle_mouse(app, event, t0());
            // Not even a release outside a dialog closes it.
            EXPECT_EQ(view_of(app), before) << static_cast<int>(event.kind);
        }
    }
}

}  // namespace
}  // namespace vw
