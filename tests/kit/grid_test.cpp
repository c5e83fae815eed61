// The cell grid: wide characters, cutting at edges, styles of drawn lines, boxes, word wrap,
// clearing and the text rendering used by the screen dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/grid.hpp"
#include "kit/palette.hpp"

namespace vw {
namespace {

std::vector<std::string> rows_of(const Grid& g) { return grid_text_rows(g); }

TEST(Grid, StartsBlankAndRendersSpaces) {
    const Grid g(3, 2);
    EXPECT_EQ(grid_text(g), "   \n   ");
    EXPECT_TRUE(g.at(2, 1).blank());
    EXPECT_EQ(grid_text(Grid(0, 3)), "");
    EXPECT_EQ(grid_text(Grid(4, 0)), "");
}

TEST(Grid, WideCharacterTakesTwoCellsAndRendersOnce) {
    Grid g(6, 1);
    const Style s{215, std::nullopt, Attr::Bold};
    EXPECT_EQ(g.put_text(0, 0, "a中b", s, 6), 4);
    EXPECT_EQ(g.at(1, 0).text(), "中");
    EXPECT_TRUE(g.at(2, 0).continuation);
    EXPECT_EQ(g.at(2, 0).text(), "");
    EXPECT_EQ(g.at(2, 0).style, s);  // the second half shares the style
    EXPECT_EQ(g.at(3, 0).text(), "b");
    EXPECT_EQ(rows_of(g)[0], "a中b  ");  // 6 cells, 5 characters
}

TEST(Grid, CutsAtTheRightEdgeAndNeverWraps) {
    Grid g(4, 2);
    EXPECT_EQ(g.put_text(0, 0, "abcdef", {}, 100), 4);
    EXPECT_EQ(rows_of(g), (std::vector<std::string>{"abcd", "    "}));
    // A wide character that would straddle the edge is not drawn, nor anything after it.
    Grid h(4, 1);
    EXPECT_EQ(h.put_text(0, 0, "abc中d", {}, 4), 4);
    EXPECT_EQ(rows_of(h)[0], "abc ");
    EXPECT_TRUE(h.at(3, 0).blank());
    // Out of the grid: nothing happens.
    EXPECT_EQ(h.put_text(9, 0, "x", {}, 20), 9);
    EXPECT_EQ(h.put_text(0, 5, "x", {}, 20), 0);
}

TEST(Grid, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    Grid g(6, 1);
    g.put_text(0, 0, "中文字", {}, 6);
    g.put_text(1, 0, "x", {}, 6);  // over the second half of 中
    EXPECT_TRUE(g.at(0, 0).blank());
    EXPECT_EQ(rows_of(g)[0], " x文字");
    g.put_text(2, 0, "y", {}, 6);  // over the first half of 文
    EXPECT_TRUE(g.at(3, 0).blank());
    EXPECT_EQ(rows_of(g)[0], " xy 字");
    g.put_text(3, 0, "中", {}, 6);  // a wide one over the first half of 字... starting at 3
    EXPECT_EQ(rows_of(g)[0], " xy中 ");
    EXPECT_TRUE(g.at(5, 0).blank());
    // A stretch of text over several: the halves cut at both its ends are blanked.
    Grid h(8, 1);
    h.put_text(0, 0, "中文字中", {}, 8);
    h.put_text(1, 0, "abcd", {}, 8);
    EXPECT_EQ(rows_of(h)[0], " abcd 中");
    EXPECT_TRUE(h.at(0, 0).blank());
    EXPECT_TRUE(h.at(5, 0).blank());
}

TEST(Grid, ZeroWidthMarksJoinTheirCellAndControlsAreDropped) {
    Grid g(5, 1);
    g.put_text(0, 0,
               "e\u0301\x1b\x07"
               "a\u200Bb",
               {}, 5);
    EXPECT_EQ(g.at(0, 0).text(), "e\u0301");
    EXPECT_EQ(g.at(1, 0).text(), "a\u200B");
    EXPECT_EQ(g.at(2, 0).text(), "b");
    // Marks with nothing before them are dropped; a pile of marks is kept only while it fits.
    Grid h(2, 1);
    std::string pile = "x";
    for (int i = 0; i < 20; ++i) pile += "\u0301";
    h.put_text(0, 0, "\u0301" + pile, {}, 2);
    EXPECT_EQ(h.at(0, 0).text().substr(0, 1), "x");
    EXPECT_LE(h.at(0, 0).text().size(), Cell::max_bytes);
    EXPECT_EQ(h.at(0, 0).text().size() % 2, 1u);  // whole marks only (2 bytes each after "x")
    // Ill-formed bytes show as U+FFFD.
    Grid k(2, 1);
    k.put_text(0, 0, "\xFF", {}, 2);
    EXPECT_EQ(k.at(0, 0).text(), "\uFFFD");
}

TEST(Grid, DrawLinesStylesOnlyTheCoveredCells) {
    Grid g(8, 3);
    std::vector<Line> lines(4);
    lines[0] = Line({Span("ab"), Span("cd", Style{215, std::nullopt, Attr::Bold})}, Style{9, 236, Attr::Reversed});
    lines[1] = Line(Span("0123456789"));  // cut at the rectangle's edge
    lines[2] = Line(Span("x"));
    lines[3] = Line(Span("dropped"));
    g.draw_lines(Rect{1, 0, 6, 2}, lines);
    EXPECT_EQ(rows_of(g), (std::vector<std::string>{" abcd   ", " 012345 ", "        "}));
    EXPECT_EQ(g.at(1, 0).style, (Style{9, 236, Attr::Reversed}));
    EXPECT_EQ(g.at(3, 0).style, (Style{215, 236, Attr::Bold | Attr::Reversed}));  // the span's colour wins
    EXPECT_EQ(g.at(5, 0).style, Style{});                                         // beyond the text
    EXPECT_TRUE(g.at(7, 1).blank());
}

TEST(Grid, DrawLinesJoinsMarksAcrossSpans) {
    Grid g(4, 1);
    const std::vector<Line> lines = {Line({Span("e"), Span("\u0301f")})};
    g.draw_lines(g.area(), lines);
    EXPECT_EQ(g.at(0, 0).text(), "e\u0301");
    EXPECT_EQ(g.at(1, 0).text(), "f");
}

TEST(Grid, ClearRectBlanksCellsAndWholeWideCharacters) {
    Grid g(6, 2);
    g.put_text(0, 0, "中文字", Style{1, 2, Attr::Bold}, 6);
    g.put_text(0, 1, "abcdef", Style{1, 2, Attr::Bold}, 6);
    g.clear_rect(Rect{1, 0, 2, 9});  // cuts 中 and 文 in half, clipped at the bottom
    EXPECT_EQ(rows_of(g), (std::vector<std::string>{"    字", "a  def"}));
    EXPECT_TRUE(g.at(1, 1).blank());
    EXPECT_EQ(g.at(1, 1).style, Style{});
    EXPECT_EQ(g.at(0, 1).style, (Style{1, 2, Attr::Bold}));
    g.clear_rect(Rect{50, 50, 5, 5});  // outside: nothing
    g.clear();
    EXPECT_EQ(grid_text(g), "      \n      ");
}

TEST(Grid, BoxWithTitle) {
    Grid g(12, 5);
    g.put_text(0, 2, "xxxxxxxxxxxx", {}, 12);
    const Style border = look_style(Look::DialogBorder, false);
    g.clear_rect(Rect{1, 1, 10, 4});
    g.draw_box(Rect{1, 1, 10, 4}, " Help ", border);
    EXPECT_EQ(rows_of(g), (std::vector<std::string>{
                              "            ",
                              " ┌ Help ──┐ ",
                              "x│        │x",
                              " │        │ ",
                              " └────────┘ ",
                          }));
    EXPECT_EQ(g.at(3, 1).style, border);  // the title takes the border's style
    EXPECT_EQ(g.at(1, 4).style, border);
    // A title longer than the border stops before the corner.
    Grid h(6, 2);
    h.draw_box(h.area(), " Long title ", {});
    EXPECT_EQ(rows_of(h), (std::vector<std::string>{"┌ Lon┐", "└────┘"}));
}

TEST(Grid, WrappedNotice) {
    const std::string notice = "vorda watch needs a terminal at least 50×10.";
    struct Case {
        uint16_t width, height;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {49, 2, {notice + "     ", std::string(49, ' ')}},
        {20, 4, {"vorda watch needs a ", "terminal at least   ", "50×10.              ", std::string(20, ' ')}},
        {12, 3, {"vorda watch ", "needs a     ", "terminal at "}},  // the rest does not fit
        {5, 3, {"vorda", "watch", "needs"}},
        {4, 3, {"vord", "a   ", "watc"}},  // a word longer than a row is broken
    };
    for (const auto& c : cases) {
        Grid g(c.width, c.height);
        g.draw_wrapped(g.area(), notice, {});
        EXPECT_EQ(rows_of(g), c.rows) << c.width << "x" << c.height;
    }
}

TEST(Grid, WrappedTrimsOnlyWrappedRows) {
    Grid g(6, 3);
    g.draw_wrapped(g.area(), "  ab    cdef  gh", {});
    EXPECT_EQ(rows_of(g), (std::vector<std::string>{"  ab  ", "cdef  ", "gh    "}));
}

TEST(Grid, EqualityComparesEveryCell) {
    Grid a(3, 1), b(3, 1);
    EXPECT_EQ(a, b);
    a.put_text(0, 0, "x", {}, 3);
    EXPECT_NE(a, b);
    b.put_text(0, 0, "x", Style{1, std::nullopt, 0}, 3);
    EXPECT_NE(a, b);
    b.put_text(0, 0, "x", {}, 3);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vw
