// The clickable-row model: row builders, two_sided rows, bodies and the shared lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/body.hpp"
#include "kit/click_target.hpp"
#include "kit/common_lines.hpp"
#include "kit/row_builder.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

// The kit knows nothing of what a click does: any action type serves, a text here.
using ClickTarget = BasicClickTarget<std::string>;
using RowBuilder = BasicRowBuilder<std::string>;
using RowTarget = BasicRowTarget<std::string>;
using Body = BasicBody<std::string>;

// Checks how clickable areas stay in step with drawn rows. A row builder turns pushed spans into
// column ranges counted in terminal cells, two_sided joins two builders into one line and adds
// their targets to the caller's list, and a body ties actions to row numbers. A column range
// includes its first cell and excludes its end. The last tests cover the styles of shared lines
// and how spans hold their text.
TEST(RowBuilder, RecordsTargetsOverTheCellsOfTheirSpans) {
    RowBuilder b(4);
    b.push(Span(" 1 Overview ")).push(Span(" "));
    b.push(Span("中文 x"), "tab Calls");  // 6 cells
    b.push(Span("e\u0301"), "quit");      // 1 cell
    EXPECT_EQ(b.width(), 20);
    ASSERT_EQ(b.targets().size(), 2u);
    EXPECT_EQ(b.targets()[0], (ClickTarget{"tab Calls", 4, 13, 19}));
    EXPECT_EQ(b.targets()[1], (ClickTarget{"quit", 4, 19, 20}));
    EXPECT_TRUE(b.targets()[0].contains(13, 4));
    EXPECT_TRUE(b.targets()[0].contains(18, 4));
    EXPECT_FALSE(b.targets()[0].contains(19, 4));
    EXPECT_FALSE(b.targets()[0].contains(14, 3));
}

TEST(RowBuilder, WidthSaturates) {
    RowBuilder b(0);
    const std::string big(40000, 'x');
    b.push(Span(big)).push(Span(big), "quit");
    // Two spans of 40000 cells stop at 65535. A 16-bit sum that wrapped would give 14464 and put
    // the second target's end before its start at 40000.
    EXPECT_EQ(b.width(), 65535);
    EXPECT_EQ(b.targets()[0].first_column, 40000);
    EXPECT_EQ(b.targets()[0].end_column, 65535);
}

TEST(TwoSided, FillsTheWidthAndShiftsTheRightTargets) {
    RowBuilder left(1), right(1);
    left.push(Span(" 1 A "), "tab Overview").push(Span(" "));
    right.push(Span(" chip ✕ "), "failures").push(Span(" "));
    // The entry already in the list must survive, since two_sided appends. That is why the new
    // targets are found at indexes 1 and 2.
    std::vector<ClickTarget> targets = {ClickTarget{"inside", 0, 0, 1}};
    const Line line = two_sided(std::move(left), std::move(right), 30, targets);
    // The left part takes 5 + 1 cells and the right 8 + 1, so 15 of the 30 cells are filler. The
    // right part then starts at 6 + 15 = 21, which moves its target from 0..8 to 21..29.
    EXPECT_EQ(line_text(line), " 1 A " + std::string(1 + 15, ' ') + " chip ✕  ");
    EXPECT_EQ(line_width(line), 30u);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[1], (ClickTarget{"tab Overview", 1, 0, 5}));
    EXPECT_EQ(targets[2], (ClickTarget{"failures", 1, 21, 29}));
}

TEST(TwoSided, TooWideHasNoGap) {
    RowBuilder left(9), right(9);
    left.push(Span("abcdefgh"));
    right.push(Span("xyz"), "help");
    std::vector<ClickTarget> targets;
    const Line line = two_sided(std::move(left), std::move(right), 10, targets);
    // 8 + 3 cells exceed the 10 asked for, and nothing is cut. The right target still shifts by
    // the left width, so it ends at 11, past the requested width.
    EXPECT_EQ(line_text(line), "abcdefghxyz");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], (ClickTarget{"help", 9, 8, 11}));
}

TEST(Body, SetHeightDropsLinesWithTheirTargetsOrPads) {
    Body body;
    body.push(Line(Span("a")), "row a");
    // A line pushed without an action takes a row but adds no target, so the second target belongs
    // to row 2.
    body.push(Line(Span("b")));
    body.push(Line(Span("c")), "row c");
    ASSERT_EQ(body.targets().size(), 2u);
    EXPECT_EQ(body.targets()[1].row, 2u);

    Body cut = body;
    cut.set_height(2);
    EXPECT_EQ(cut.size(), 2u);
    ASSERT_EQ(cut.targets().size(), 1u);
    EXPECT_EQ(cut.targets()[0], (RowTarget{0, "row a"}));

    Body padded = body;
    padded.set_height(5);
    EXPECT_EQ(padded.size(), 5u);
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
    // The key column is 17 cells wide including its leading blank; a longer key is cut to fit so
    // that descriptions stay aligned.
    EXPECT_EQ(text_width(key_row("a very long key name", "d").spans[0].text()), 17u);
}

TEST(Span, BorrowedAndOwnedSurviveCopies) {
    std::string source = "borrowed text that is longer than any small-string buffer";
    const Span b = Span::borrowed(source);
    Span o(std::string("owned text that is also longer than a small-string buffer"));
    std::vector<Span> v;
    for (int i = 0; i < 20; ++i) v.push_back(i % 2 ? b : o);  // copies and reallocations
    EXPECT_EQ(v[1].text(), source);
    EXPECT_EQ(v[0].text(), o.text());
    // Comparing addresses shows that copies still point into source, so source must outlive every
    // borrowed span.
    EXPECT_EQ(v[19].text().data(), source.data());  // no copy of a borrowed text
}

}  // namespace
}  // namespace vw
