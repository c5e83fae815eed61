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
    const Style bold = attr_style(kBold);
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

        const Style style = attr_style(kBold | kDim);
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

}  // namespace
}  // namespace vw
