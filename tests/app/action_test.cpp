// The app's own words for what a click does: actions, screens and buttons.
#include "app/action.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vw {
namespace {

// Checks the value that a click target carries: actions match only when kind and contents both
// match, accessors for another kind come back empty, and screens and buttons keep fixed numbers.
TEST(Action, EqualWhenSameAlternativeWithEqualContents) {
    EXPECT_EQ(Action::select(RowKey::function("f")), Action::select(RowKey::function("f")));
    EXPECT_NE(Action::select(RowKey::function("k")), Action::select(RowKey::call("k")));
    EXPECT_NE(Action::select(RowKey::call("k")), Action::select(RowKey::run("k")));
    EXPECT_NE(Action::select(RowKey::run("a")), Action::select(RowKey::run("b")));
    EXPECT_EQ(Action::tab(Screen::Calls), Action::tab(Screen::Calls));
    EXPECT_NE(Action::tab(Screen::Calls), Action::tab(Screen::Agents));
    EXPECT_EQ(Action(ButtonId::Quit), Action::button(ButtonId::Quit));
    EXPECT_NE(Action(ButtonId::Quit), Action(ButtonId::StopAndQuit));
    // Numbers alike do not make different kinds equal.
    EXPECT_NE(Action::tab(Screen::Overview), Action(ButtonId::PauseToggle));
}

TEST(Action, ExposesItsContents) {
    const Action s = Action::select(RowKey::run("1:7"));
    EXPECT_EQ(s.kind(), Action::Kind::Select);
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(s.row_key(), nullptr);
    EXPECT_EQ(*s.row_key(), RowKey::run("1:7"));
    EXPECT_FALSE(s.screen());
    const Action t = Action::tab(Screen::Summary);
    EXPECT_EQ(t.kind(), Action::Kind::Tab);
    EXPECT_EQ(t.screen(), Screen::Summary);
    EXPECT_EQ(t.row_key(), nullptr);
    // A bare ButtonId converts to an Action without a cast, which lets a button id stand wherever
    // an Action is expected.
    const Action b = ButtonId::Inside;
    EXPECT_EQ(b.button_id(), ButtonId::Inside);
}

TEST(Screen, NumbersAndTabNames) {
    const std::vector<std::string> names = {"Overview", "Agents", "Calls", "Summary", "Output", "Timeline"};
    // Position, enum value and name must agree: index 2 holds value 2 and the name Calls. A screen
    // added to all_screens needs its name here at the same index.
    for (size_t i = 0; i < all_screens.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(all_screens[i]), i);
        EXPECT_EQ(tab_name(all_screens[i]), names[i]);
    }
    EXPECT_EQ(static_cast<int>(ButtonId::PauseToggle), 0);
    EXPECT_EQ(static_cast<int>(ButtonId::Inside), 7);
}

}  // namespace
}  // namespace vw
