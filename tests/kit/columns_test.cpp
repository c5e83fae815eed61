// Columns: laying out fixed and share columns over a width, fitting cells, and headings that stand
// over their cells.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/columns.hpp"
#include "kit/text.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

TEST(Columns, SharesSplitWhatTheFixedColumnsLeaveAndKeepTheirFloors) {
    // Fixed: 5 + 3 cells and 1 + 2 gaps, so 11 cells are taken before the shares.
    auto table = [](std::size_t width) {
        return Columns(
            {{.width = 5}, {.width = 4, .share = 1, .gap = 1}, {.width = 3, .share = 2, .gap = 2}, {.width = 3}},
            width);
    };
    struct Case {
        std::size_t width;
        std::size_t one;  // the share-1 column
        std::size_t two;  // the share-2 column
    };
    const std::vector<Case> cases = {
        {41, 10, 20},  // 30 left: split 1 : 2
        {42, 10, 21},  // 31 left: the cell rounding leaves goes to the last share column
        {20, 4, 6},    // 9 left, 3 : 6; the first is lifted to its floor, a cell past the width
        {12, 4, 3},    // 1 left: both at their floors; the table is wider than asked
        {0, 4, 3},
    };
    for (const Case& c : cases) {
        const Columns cols = table(c.width);
        EXPECT_EQ(cols.width(0), 5u) << c.width;
        EXPECT_EQ(cols.width(1), c.one) << c.width;
        EXPECT_EQ(cols.width(2), c.two) << c.width;
        EXPECT_EQ(cols.width(3), 3u) << c.width;
        const std::string row = cols.row({"a", "b", "c", "d"});
        EXPECT_EQ(text_width(row), std::max(c.width, std::size_t{11} + c.one + c.two)) << c.width;
    }
}

TEST(Columns, CellsFollowAlignmentAndFill) {
    struct Case {
        Column column;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{.width = 4}, "abcdef", "abc…"},
        {{.width = 4}, "ab", "ab  "},
        {{.width = 4}, "a\tb", "a b "},  // cleaned like fit
        {{.width = 4, .align = Align::Right}, "7", "   7"},
        {{.width = 4, .align = Align::Right}, "abcdef", "abc…"},
        {{.width = 4, .gap = 2, .align = Align::Right}, "7", "     7"},
        {{.width = 4, .align = Align::Right, .fill = Fill::AtLeast}, "12", "  12"},
        {{.width = 4, .align = Align::Right, .fill = Fill::AtLeast}, "123456", "123456"},
        {{.width = 4, .fill = Fill::AtLeast}, "ab", "ab  "},
        {{.width = 4, .fill = Fill::AtLeast}, "a\tbcdef", "a bcdef"},
        {{.width = 4, .fill = Fill::AsIs}, "ab", "ab"},
        {{.width = 4, .fill = Fill::AsIs}, "abcdef", "abcdef"},
    };
    for (const Case& c : cases) {
        const Columns cols({c.column});
        EXPECT_EQ(cols.row({c.text}), c.expected) << c.text;
    }
}

TEST(Columns, CellsOnALineTakeTheColumnStyleAndPlainGaps) {
    const Style bold = attr_style(Attr::Bold);
    const Columns cols({{.width = 3, .style = bold}, {.width = 4, .gap = 2, .align = Align::Right}});
    Line line;
    cols.put(line, 0, "ab");
    cols.put(line, 1, "7", Tone::Warn);
    std::vector<std::pair<std::string, Style>> spans;
    for (const Span& s : line.spans) spans.emplace_back(s.text(), s.style);
    EXPECT_EQ(spans, (std::vector<std::pair<std::string, Style>>{
                         {"ab ", bold}, {"  ", tone_style(Tone::Plain)}, {"   7", tone_style(Tone::Warn)}}));
}

TEST(Columns, HeadingStandsOverItsCells) {
    auto table = [](std::size_t width) {
        return Columns({{.width = 3},  // an untitled marker
                        {.title = "NAME", .width = 6},
                        {.title = "TEXT", .width = 5, .share = 1},
                        {.title = "COUNT", .width = 6, .gap = 2, .align = Align::Right},
                        {.title = "LAST", .gap = 3, .fill = Fill::AsIs},
                        {.width = 2}},  // untitled at the end: not in the heading
                       width);
    };
    for (std::size_t width : {0u, 30u, 80u}) {
        const Columns cols = table(width);
        // Cells holding the titles give the heading: titles start (or, right-aligned, end) where
        // their cells do, whatever the shares come to.
        EXPECT_EQ(cols.heading_text(), cols.row({"", "NAME", "TEXT", "COUNT", "LAST"})) << width;

        const Style style = attr_style(Attr::Bold | Attr::Dim);
        const Line heading = cols.heading(style);
        EXPECT_EQ(line_text(heading), cols.heading_text()) << width;
        // One span per title; the untitled marker's blanks lead the first.
        std::vector<std::string> parts;
        for (const Span& s : heading.spans) {
            parts.emplace_back(s.text());
            EXPECT_EQ(s.style, style);
        }
        EXPECT_EQ(parts, (std::vector<std::string>{"   NAME  ", fit("TEXT", cols.width(2)), "   COUNT", "   LAST"}))
            << width;
    }
}

TEST(Columns, TheMarkedHeadingTakesTheBlankBeforeItsTitle) {
    const Columns cols({{.width = 3},
                        {.title = "NAME", .width = 8},
                        {.title = "CALLS", .width = 5, .gap = 2, .align = Align::Right},
                        {.title = "P95", .width = 7, .gap = 2, .align = Align::Right},
                        {.title = "LAST", .width = 4, .align = Align::Right}});
    struct Case {
        std::optional<std::size_t> marked;
        std::string heading;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "   NAME      CALLS      P95LAST"},
        {1, "  ▼NAME      CALLS      P95LAST"},  // from the untitled column before it
        {2, "   NAME     ▼CALLS      P95LAST"},  // no padding: from the gap
        {3, "   NAME      CALLS     ▼P95LAST"},  // from its own padding
        {4, "   NAME      CALLS      P95LAST"},  // no blank before it: unmarked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cols.heading_text(c.marked), c.heading) << c.marked.value_or(99);
        EXPECT_EQ(text_width(line_text(cols.heading(Style{}, c.marked))), text_width(c.heading));
    }
}

// A table wider than its width leaves out its optional columns whole, the rightmost first, until
// it fits; the others stand whatever the width.
TEST(Columns, OptionalColumnsThatDoNotFitAreLeftOutWholeFromTheRight) {
    auto table = [](std::size_t width) {
        return Columns({{.title = "NAME", .width = 6},
                        {.title = "A", .width = 4, .align = Align::Right, .optional = true},
                        {.title = "KEY", .width = 5, .align = Align::Right},
                        {.title = "B", .width = 4, .align = Align::Right, .optional = true},
                        {.title = "C", .width = 4, .align = Align::Right, .optional = true}},
                       width);
    };
    struct Case {
        std::size_t width;
        std::string heading;
        std::string row;
    };
    const std::vector<Case> cases = {
        {0, "NAME     A  KEY   B   C", "n        1    2   3   4"},  // no width: every column
        {23, "NAME     A  KEY   B   C", "n        1    2   3   4"},
        {22, "NAME     A  KEY   B", "n        1    2   3"},
        {15, "NAME     A  KEY", "n        1    2"},
        {14, "NAME    KEY", "n         2"},
        {5, "NAME    KEY", "n         2"},  // what must stand stands, wider than asked
    };
    for (const Case& c : cases) {
        const Columns cols = table(c.width);
        EXPECT_EQ(cols.heading_text(), c.heading) << c.width;
        EXPECT_EQ(cols.row({"n", "1", "2", "3", "4"}), c.row) << c.width;
        EXPECT_EQ(cols.shown(1), c.heading.find(" A ") != std::string::npos) << c.width;
    }
    const Columns narrow = table(14);
    EXPECT_EQ(narrow.width(1), 0u);
    Line line;
    narrow.put(line, 1, "1");
    EXPECT_TRUE(line.spans.empty());  // a left-out column puts nothing, not even its gap
}

// What the share and flexible columns hold decides their widths: one that needs no more than an
// equal part takes just that and leaves the rest; when none fits, the shares split the rest as
// before, a flexible column at its floor.
TEST(Columns, TextColumnsShareTheWidthByWhatTheyHold) {
    auto table = [](std::size_t width, std::size_t inputs, std::size_t result) {
        return Columns({{.width = 4},
                        {.width = 10, .share = 1, .want = inputs},
                        {.width = 5, .gap = 1, .want = result, .flexible = true}},
                       width);
    };
    struct Case {
        std::size_t width;
        std::size_t inputs_want;
        std::size_t result_want;
        std::size_t inputs;
        std::size_t result;
    };
    const std::vector<Case> cases = {
        {45, 60, 20, 20, 20},  // 40 cells: the result needs 20 of them, the inputs take the rest
        {45, 60, 30, 35, 5},   // neither fits in 20: the share takes all but the result's floor
        {45, 10, 10, 30, 10},  // both fit: what is left over goes to the share column
        {45, 0, 50, 35, 5},    // what a column holds is not known: no column settles on it
        {20, 60, 20, 10, 5},   // below the floors: each at its floor
    };
    for (const Case& c : cases) {
        const Columns cols = table(c.width, c.inputs_want, c.result_want);
        EXPECT_EQ(cols.width(1), c.inputs) << c.width << " " << c.inputs_want << " " << c.result_want;
        EXPECT_EQ(cols.width(2), c.result) << c.width << " " << c.inputs_want << " " << c.result_want;
    }
    // A column settles only where the others keep their floors: 12 + 20 cells do not fit in 31.
    const Columns tight({{.width = 10, .want = 12, .flexible = true}, {.width = 20, .share = 1, .want = 90}}, 31);
    EXPECT_EQ(tight.width(0), 10u);
    EXPECT_EQ(tight.width(1), 21u);
    EXPECT_EQ(tight.total_width(), 31u);
    // Without a share column, flexible ones that want more split what is left equally.
    const Columns flex({{.width = 5, .want = 30, .flexible = true}, {.width = 5, .want = 30, .flexible = true}}, 40);
    EXPECT_EQ(flex.width(0), 20u);
    EXPECT_EQ(flex.width(1), 20u);
}

// A fixed column grows to what it holds; a spaced one keeps a blank between its text and the
// column it meets without a gap, so that a name exactly as wide as its column does not run on.
TEST(Columns, SpacedColumnsKeepOneBlankBeforeTheirNeighbour) {
    const Columns cols({{.title = "NAME", .width = 6, .spaced = true},
                        {.title = "NEXT", .width = 5},
                        {.title = "N", .width = 3, .align = Align::Right, .spaced = true}});
    EXPECT_EQ(cols.row({"abcdef", "x", "7"}), "abcd… x      7");
    EXPECT_EQ(cols.row({"abcde", "vwxyz", "123"}), "abcde vwxyz 1…");
    EXPECT_EQ(cols.heading_text(), "NAME  NEXT   N");
    // With what they hold known, they grow to keep the whole text and the blank.
    const Columns grown({{.width = 6, .want = 9, .spaced = true},
                         {.width = 5},
                         {.width = 3, .align = Align::Right, .want = 4, .spaced = true}});
    EXPECT_EQ(grown.width(0), 10u);
    EXPECT_EQ(grown.width(2), 5u);
    EXPECT_EQ(grown.row({"abcdefghi", "x", "1234"}), "abcdefghi x     1234");
}

}  // namespace
}  // namespace vw
