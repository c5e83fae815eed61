// The clickable-row model: actions, row builders, two_sided rows, bodies and the shared lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmt/width.hpp"
#include "ui/kit_body.hpp"
#include "ui/kit_click.hpp"
#include "ui/kit_common_lines.hpp"
#include "ui/kit_row_builder.hpp"
#include "ui/kit_screen.hpp"

namespace vw {
namespace {

// Covers the path from a styled span to a clickable area on the screen. An Action says what a
// click does, a RowBuilder records it with the cells its span occupies, and two_sided joins two
// such rows and moves the right one's targets to their final columns. A Body does the same for
// whole lines, with targets tied to row numbers. The remaining tests pin the numbering of screens
// and buttons, the shared line builders, and how spans hold their text.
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
    // Stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE(s.row_key(), nullptr);
    EXPECT_EQ(*s.row_key(), RowKey::run("1:7"));
    EXPECT_FALSE(s.screen());
    const Action t = Action::tab(Screen::Summary);
    EXPECT_EQ(t.kind(), Action::Kind::Tab);
    EXPECT_EQ(t.screen(), Screen::Summary);
    EXPECT_EQ(t.row_key(), nullptr);
    // A ButtonId converts to an Action implicitly, which lets callers pass a button straight to
    // push.
    const Action b = ButtonId::Inside;
    EXPECT_EQ(b.button_id(), ButtonId::Inside);
}

TEST(Screen, NumbersAndTabNames) {
    const std::vector<std::string> names = {"Overview", "Agents", "Calls", "Summary", "Output"};
    for (size_t i = 0; i < all_screens.size(); ++i) {
        // Each screen's value is also its index in all_screens, so reordering either the enum or
        // the array breaks this.
        EXPECT_EQ(static_cast<size_t>(all_screens[i]), i);
        EXPECT_EQ(tab_name(all_screens[i]), names[i]);
    }
    EXPECT_EQ(static_cast<int>(ButtonId::PauseToggle), 0);
    EXPECT_EQ(static_cast<int>(ButtonId::Inside), 7);
}

TEST(RowBuilder, RecordsTargetsOverTheCellsOfTheirSpans) {
    RowBuilder b(4);
    b.push(Span(" 1 Overview ")).push(Span(" "));
    b.push(Span("中文 x"), Action::tab(Screen::Calls));  // 6 cells
    b.push(Span("e\u0301"), ButtonId::Quit);           // 1 cell
    EXPECT_EQ(b.width(), 20);
    ASSERT_EQ(b.targets().size(), 2u);
    // The first two spans take 12 + 1 = 13 cells, and the wide characters make the third 2 + 2 + 1
    // + 1 = 6, giving columns 13 to 19. The end column is exclusive: 18 is inside and 19 already
    // belongs to the next target.
    EXPECT_EQ(b.targets()[0], (ClickTarget{Action::tab(Screen::Calls), 4, 13, 19}));
    EXPECT_EQ(b.targets()[1], (ClickTarget{ButtonId::Quit, 4, 19, 20}));
    EXPECT_TRUE(b.targets()[0].contains(13, 4));
    EXPECT_TRUE(b.targets()[0].contains(18, 4));
    EXPECT_FALSE(b.targets()[0].contains(19, 4));
    EXPECT_FALSE(b.targets()[0].contains(14, 3));
}

TEST(RowBuilder, WidthSaturates) {
    RowBuilder b(0);
    const std::string big(40000, 'x');
    b.push(Span(big)).push(Span(big), ButtonId::Quit);
    // 40000 + 40000 would be 80000, but columns stop at 65535 instead of wrapping round. The
    // second target therefore starts at 40000 and ends at the limit.
    EXPECT_EQ(b.width(), 65535);
    EXPECT_EQ(b.targets()[0].first_column, 40000);
    EXPECT_EQ(b.targets()[0].end_column, 65535);
}

TEST(TwoSided, FillsTheWidthAndShiftsTheRightTargets) {
    RowBuilder left(1), right(1);
    left.push(Span(" 1 A "), Action::tab(Screen::Overview)).push(Span(" "));
    right.push(Span(" chip ✕ "), ButtonId::FailuresToggle).push(Span(" "));
    std::vector<ClickTarget> targets = {ClickTarget{ButtonId::Inside, 0, 0, 1}};
    const Line line = two_sided(std::move(left), std::move(right), 30, targets);
    // The left row is 6 cells wide and the right one 9, so the gap is 30 - 6 - 9 = 15. The right
    // row starts at column 6 + 15 = 21, which moves its target from 0–8 to 21–29.
    EXPECT_EQ(line_text(line), " 1 A " + std::string(1 + 15, ' ') + " chip ✕  ");
    EXPECT_EQ(line_width(line), 30u);
    // New targets are appended, so the one already in the vector stays first.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[1], (ClickTarget{Action::tab(Screen::Overview), 1, 0, 5}));
    EXPECT_EQ(targets[2], (ClickTarget{ButtonId::FailuresToggle, 1, 21, 29}));
}

TEST(TwoSided, TooWideHasNoGap) {
    RowBuilder left(9), right(9);
    left.push(Span("abcdefgh"));
    right.push(Span("xyz"), ButtonId::HelpToggle);
    std::vector<ClickTarget> targets;
    const Line line = two_sided(std::move(left), std::move(right), 10, targets);
    // 8 + 3 cells exceed the width of 10, so the gap is zero and nothing is cut. The target keeps
    // its full span, 8 to 11, beyond the requested width.
    EXPECT_EQ(line_text(line), "abcdefghxyz");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], (ClickTarget{ButtonId::HelpToggle, 9, 8, 11}));
}

TEST(Body, SetHeightDropsLinesWithTheirTargetsOrPads) {
    Body body;
    body.push(Line(Span("a")), Action::select(RowKey::function("a")));
    body.push(Line(Span("b")));
    body.push(Line(Span("c")), Action::select(RowKey::function("c")));
    ASSERT_EQ(body.targets().size(), 2u);
    // The row is the line's index in the body, so the line without an action still counts.
    EXPECT_EQ(body.targets()[1].row, 2u);

    // Cutting and padding work on copies, so both start from the same three lines.
    Body cut = body;
    cut.set_height(2);
    EXPECT_EQ(cut.size(), 2u);
    ASSERT_EQ(cut.targets().size(), 1u);
    EXPECT_EQ(cut.targets()[0], (RowTarget{0, Action::select(RowKey::function("a"))}));

    Body padded = body;
    padded.set_height(5);
    EXPECT_EQ(padded.size(), 5u);
    // Padding adds lines without spans and without targets.
    EXPECT_TRUE(padded.lines()[4].spans.empty());
    EXPECT_EQ(padded.targets().size(), 2u);

    body.set_height(0);
    EXPECT_EQ(body.size(), 0u);
    EXPECT_TRUE(body.targets().empty());
}

TEST(CommonLines, SectionTitleAndKeyRow) {
    const Line t = section_title("CALLS", "3 running");
    ASSERT_EQ(t.spans.size(), 3u);
    EXPECT_EQ(line_text(t), " CALLS  3 running");
    EXPECT_EQ(t.spans[0].style, tone_style(Tone::Plain));
    EXPECT_EQ(t.spans[1].style, look_style(Look::Heading));
    EXPECT_EQ(t.spans[2].style, tone_style(Tone::Muted));

    const Line k = key_row("1–5  ← →  tab", "switch screens");
    ASSERT_EQ(k.spans.size(), 2u);
    EXPECT_EQ(k.spans[0].text(), " 1–5  ← →  tab   ");
    EXPECT_EQ(k.spans[0].style, tone_style(Tone::Accent));
    EXPECT_EQ(k.spans[1].text(), "switch screens");
    EXPECT_EQ(k.spans[1].style, tone_style(Tone::Plain));
    // The key column is 17 cells wide whatever the name: short names are padded and this one of 20
    // is shortened, which keeps the descriptions aligned.
    EXPECT_EQ(text_width(key_row("a very long key name", "d").spans[0].text()), 17u);
}

TEST(Span, BorrowedAndOwnedSurviveCopies) {
    std::string source = "borrowed text that is longer than any small-string buffer";
    // A borrowed span refers to the characters of source, so source must outlive it and all its
    // copies, unchanged.
    const Span b = Span::borrowed(source);
    Span o(std::string("owned text that is also longer than a small-string buffer"));
    std::vector<Span> v;
    // Nothing is reserved, so growth moves spans already stored, and an owned text must still be
    // found afterwards. Odd indexes hold the borrowed span, even ones the owned.
    for (int i = 0; i < 20; ++i) v.push_back(i % 2 ? b : o);  // copies and reallocations
    EXPECT_EQ(v[1].text(), source);
    EXPECT_EQ(v[0].text(), o.text());
    EXPECT_EQ(v[19].text().data(), source.data());  // no copy of a borrowed text
}

}  // namespace
}  // namespace vw
