// Opening rows, the way back with esc and backspace, the screens with tabs, and the initial
// dashboard fields.
#include <gtest/gtest.h>

#include <vector>

#include "app/input_handling.hpp"
#include "app/navigation.hpp"
#include "app_test_support.hpp"

namespace vw {
namespace {

using test::app_for;
using test::t0;
using test::view_of;

// Sends a real key event through handle_key, so the tests that use it cover the binding of Esc as
// well as the undoing behind it.
void esc(App& app) { handle_key(app, KeyEvent::key(KeyCode::Esc), t0()); }

TEST(Initial, AgentsScreenForAnAgentsDirectoryOverviewOtherwiseAndEverythingOff) {
    EXPECT_EQ(app_for(SourceKind::AgentsDir).screen, Screen::Agents);
    for (const SourceKind kind : {SourceKind::EventsFile, SourceKind::Replay}) {
        const App app = app_for(kind);
        EXPECT_EQ(app.screen, Screen::Overview);
        EXPECT_EQ(app.overlay, Overlay::None);
        EXPECT_FALSE(app.failures_only);
        // The || folds four optionals into one bool, so a failure here says that one of them is
        // set, not which.
        EXPECT_FALSE(app.function_filter || app.rows.selected || app.calls.selected || app.runs.selected);
        EXPECT_EQ(app.output.scroll, 0u);
        EXPECT_TRUE(app.targets.empty() && app.back_stack.empty());
        EXPECT_TRUE(app.mouse);
        EXPECT_FALSE(app.quit);
    }
}

TEST(Screens, OutputHasATabOnlyForALaunchedProgram) {
    // The comparison is by position, so the order of the tabs is checked as well as their
    // presence; a launched program gets Output between Summary and Timeline.
    const std::vector<Screen> five = {Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary,
                                      Screen::Timeline};
    for (const SourceKind kind : {SourceKind::EventsFile, SourceKind::AgentsDir, SourceKind::Replay}) {
        const auto screens = visible_screens(kind);
        EXPECT_EQ(std::vector<Screen>(screens.begin(), screens.end()), five);
    }
    const auto screens = visible_screens(SourceKind::ProgramRun);
    EXPECT_EQ(std::vector<Screen>(screens.begin(), screens.end()),
              (std::vector<Screen>{Screen::Overview, Screen::Agents, Screen::Calls, Screen::Summary, Screen::Output,
                                   Screen::Timeline}));
}

TEST(Screens, ChangingScreenKeepsFiltersAndSelections) {
    App app = app_for(SourceKind::EventsFile);
    app.function_filter = "f";
    app.failures_only = true;
    app.rows.selected = RowKey::function("f");
    app.calls.selected = "1:c";
    app.runs.selected = "1:r";
    // Both ways of changing screen run before the checks. Stepping is relative to the current
    // screen while go_to_screen names its target, so the final Summary does not depend on where
    // the step landed.
    step_screen(app, +1);
    go_to_screen(app, Screen::Summary);
    EXPECT_EQ(app.screen, Screen::Summary);
    EXPECT_EQ(app.function_filter, "f");
    EXPECT_TRUE(app.failures_only);
    EXPECT_EQ(app.rows.selected, RowKey::function("f"));
    EXPECT_EQ(app.calls.selected, "1:c");
    EXPECT_EQ(app.runs.selected, "1:r");
}

TEST(Open, EachKindOfRowShowsItsScreenAndRemembersTheView) {
    struct Case {
        RowKey key;
        Screen screen;
        // The three optionals are the values expected after the opening, where nullopt means
        // cleared or never set.
        std::optional<std::string> filter;
        std::optional<std::string> call;
        std::optional<std::string> run;
    };
    // Each case starts with filter old.f and call 1:old. Opening a run leaves both alone and
    // selects the run; opening a call drops the filter and selects that call; opening a function
    // makes it the filter and clears the selected call.
    const std::vector<Case> cases = {
        {RowKey::run("1:r"), Screen::Agents, "old.f", "1:old", "1:r"},
        {RowKey::call("1:c"), Screen::Calls, std::nullopt, "1:c", std::nullopt},
        {RowKey::function("mod.g"), Screen::Calls, "mod.g", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh App for each case keeps the back stack at exactly one entry after the opening.
        App app = app_for(SourceKind::EventsFile);
        app.screen = Screen::Summary;
        app.function_filter = "old.f";
        app.failures_only = true;
        app.calls.selected = "1:old";
        open(app, c.key);
        EXPECT_EQ(app.screen, c.screen);
        EXPECT_FALSE(app.failures_only);
        EXPECT_EQ(app.function_filter, c.filter);
        EXPECT_EQ(app.calls.selected, c.call);
        EXPECT_EQ(app.runs.selected, c.run);
        // An ASSERT, because back() on an empty stack in the next check would be undefined
        // behaviour.
        ASSERT_EQ(app.back_stack.size(), 1u);
        // The entry pairs the opened row with the filter, the failures flag and the screen from
        // before the opening. The earlier call selection, 1:old, is not among the values compared.
        EXPECT_EQ(app.back_stack.back(), (BackEntry{c.key, "old.f", true, Screen::Summary}));

        esc(app);  // everything as it was, with the opened row selected
        EXPECT_EQ(app.screen, Screen::Summary);
        EXPECT_EQ(app.function_filter, "old.f");
        EXPECT_TRUE(app.failures_only);
        EXPECT_EQ(app.rows.selected, c.key);
        EXPECT_TRUE(app.back_stack.empty());
    }
}

TEST(Back, UnwindsNestedOpeningsLastFirst) {
    App app = app_for(SourceKind::EventsFile);
    open(app, RowKey::function("mod.f"));  // Overview -> Calls filtered
    // The first opening was made with failures only off. Turning it on between the two gives the
    // entries different values, so a way back that mixed them up would show.
    app.failures_only = true;
    open(app, RowKey::run("1:r"));  // Calls -> Agents
    ASSERT_EQ(app.back_stack.size(), 2u);

    // Backspace goes back as Esc does. It takes the newest entry: Calls, filter mod.f, failures
    // only on, and the run that was opened from there as the selected row.
    handle_key(app, KeyEvent::key(KeyCode::Backspace), t0());
    EXPECT_EQ(app.screen, Screen::Calls);
    EXPECT_EQ(app.function_filter, "mod.f");
    EXPECT_TRUE(app.failures_only);
    EXPECT_EQ(app.rows.selected, RowKey::run("1:r"));

    // The older entry is next. It restores the absence of a filter too, and its own row, mod.f,
    // replaces the run selected a moment ago.
    esc(app);
    EXPECT_EQ(app.screen, Screen::Overview);
    EXPECT_FALSE(app.function_filter.has_value());
    EXPECT_FALSE(app.failures_only);
    EXPECT_EQ(app.rows.selected, RowKey::function("mod.f"));

    esc(app);  // drops the selection
    EXPECT_FALSE(app.rows.selected.has_value());
    // Taking the view before the key and comparing it afterwards covers whatever view_of includes,
    // without naming each field.
    const auto before = view_of(app);
    esc(app);  // nothing left to undo on the Overview
    EXPECT_EQ(view_of(app), before);
}

// With no opening to undo, one Esc does one thing: it clears the filter and failures only
// together, or else the selection, or else goes to the Overview.
TEST(Back, WithAnEmptyStackTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        Screen screen;
        std::optional<std::string> filter;
        bool failures_only;
        bool selected;
        // after one esc:
        Screen screen_after;
        bool filter_after;
        bool failures_after;
        bool selected_after;
    };
    // In the first case one Esc clears both the filter and failures only but leaves the selection
    // and the screen, which shows that the rules do not run on into each other.
    const std::vector<Case> cases = {
        {"filter and failures go at once", Screen::Calls, "f", true, true, Screen::Calls, false, false, true},
        {"filter alone", Screen::Calls, "f", false, false, Screen::Calls, false, false, false},
        {"failures only", Screen::Agents, std::nullopt, true, true, Screen::Agents, false, false, true},
        {"selection", Screen::Summary, std::nullopt, false, true, Screen::Summary, false, false, false},
        {"nothing to undo: to the Overview", Screen::Agents, std::nullopt, false, false, Screen::Overview, false, false,
         false},
        {"nothing at all", Screen::Overview, std::nullopt, false, false, Screen::Overview, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set directly instead of through open, which would push an entry and make
        // Esc return to it.
        App app = app_for(SourceKind::EventsFile);
        app.screen = c.screen;
        app.function_filter = c.filter;
        app.failures_only = c.failures_only;
        if (c.selected) app.rows.selected = RowKey::function("f");
        esc(app);
        EXPECT_EQ(app.screen, c.screen_after);
        EXPECT_EQ(app.function_filter.has_value(), c.filter_after);
        EXPECT_EQ(app.failures_only, c.failures_after);
        EXPECT_EQ(app.rows.selected.has_value(), c.selected_after);
    }
}

TEST(Back, AnEmptyStackOnAnotherScreenIsForgottenWhenTheScreenChanges) {
    App app = app_for(SourceKind::EventsFile);
    open(app, RowKey::call("1:c"));
    // 4 is Summary by its place in the tabs: Overview, Agents, Calls, Summary.
    handle_key(app, KeyEvent::character(U'4'), t0());  // to Summary: the way back is gone
    EXPECT_TRUE(app.back_stack.empty());
    // The opening was made from the Overview, so a surviving entry would lead there as well; the
    // check that the stack is empty is what tells the two ways apart.
    esc(app);
    EXPECT_EQ(app.screen, Screen::Overview);
}

}  // namespace
}  // namespace vw
