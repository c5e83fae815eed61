// The search's match marked in fitted cells: where the cell shows it, where the cut hid it, and
// where it runs into the cut.
#include "kit/match_marks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/text.hpp"

namespace vw {
namespace {

// The line's text with each marked part in brackets.
std::string marked_text(const Line& line, Style base) {
    std::string out;
    for (const Span& s : line.spans) {
        if (s.style == base.patched(match_style()))
            out += "[" + std::string(s.text()) + "]";
        else
            out += s.text();
    }
    return out;
}

TEST(MatchMarks, TheMatchOrTheCutThatHidItIsMarked) {
    struct Case {
        std::string needle;
        std::string text;
        std::size_t width;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"CUSTOMER", "lookup(customer 42)", 22, "lookup([customer] 42)   "},
        {"refund", "ticket='the total is wrong, please refund'", 12, "ticket='the[…]"},
        {"efg", "abcdefghij", 6, "abcd[e…]"},               // runs into the cut
        {"istanbul", "İstanbul flights", 8, "[İstanbu…]"},  // folded letters, into the cut
        {"ß", "Strasse", 10, "Stra[ss]e   "},
        {"zz", "abcdefghij", 6, "abcde…"},  // nowhere
        {"…", "abcdefghij", 6, "abcde…"},   // the cut's own mark is no match
        {"t…", "wait…", 8, "wai[t…]   "},   // a text's own "…" is
        {"x", "a\x1b[31mx", 12, "a[x]          "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle + " in " + c.text);
        const Style base = fg_style(245);
        Line line;
        push_marked(line, fit(c.text, c.width), c.text, base, FoldedSearch(c.needle));
        EXPECT_EQ(marked_text(line, base), c.shown);
        EXPECT_EQ(line_text(line), fit(c.text, c.width));
    }
}

TEST(MatchMarks, NoSearchLeavesTheCellWholeAndAColumnKeepsItsGap) {
    const Style base = attr_style(Attr::Bold);
    Line line;
    push_marked(line, "abc  ", "abc", base, FoldedSearch(""));
    ASSERT_EQ(line.spans.size(), 1u);
    EXPECT_EQ(line.spans[0].style, base);

    const Columns cols({{.width = 3}, {.width = 8, .gap = 2}});
    Line row;
    put_marked(row, cols, 1, "say hello", base, FoldedSearch("HELLO"));
    EXPECT_EQ(marked_text(row, base), "  say [hel…]");
    EXPECT_EQ(row.spans.front().style, tone_style(Tone::Plain));
}

TEST(MatchMarks, WithoutColoursTheMatchIsReversedAndBold) {
    EXPECT_EQ(match_style(true), attr_style(Attr::Reversed | Attr::Bold));
    EXPECT_EQ(match_style(false), tone_style(Tone::Accent, false).patched(attr_style(Attr::Bold)));
}

}  // namespace
}  // namespace vw
