// The Output screen: the window over the captured lines, its scroll clamping, cleaning and cutting
// of the lines, and the title's count.
#include "screens/output_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_test_support.hpp"
#include "kit/palette.hpp"
#include "screens/frame_test_support.hpp"

namespace vw {
namespace {

using test::padded;
using test::texts;

// `printed` is the count of lines ever appended to the store, which can exceed the number it still
// holds.
std::string title(uint64_t printed) {
    return " OUTPUT  what the program printed (" + std::to_string(printed) + " lines; stderr in blue)";
}

TEST(OutputScreen, EmptyStoreSaysNothingYet) {
    OutputStore store;
    // A null store must draw the same body as an empty one. The casts give both entries one
    // pointer type, which the braced list needs.
    for (const OutputStore* s : {static_cast<const OutputStore*>(&store), static_cast<const OutputStore*>(nullptr)}) {
        const Body body = output_body(s, 0, 80, 25);
        ASSERT_EQ(body.size(), 2u);
        EXPECT_EQ(texts(body), (std::vector<std::string>{title(0), "   nothing yet"}));
        EXPECT_EQ(body.lines()[1].spans[0].style, tone_style(Tone::Faint));
        EXPECT_TRUE(body.targets().empty());
    }
}

TEST(OutputScreen, ScrollPicksAWindowCountedFromTheNewestLine) {
    OutputStore store;
    for (int i = 0; i < 500; ++i) store.append(OutputStream::Stdout, "line " + std::to_string(i));
    // A 30-row frame: a body of 25 rows, the title and 24 output rows.
    struct Case {
        uint64_t scroll;
        int first;
    };
    // The first line shown is 500 - 24 - scroll, held at 0: a scroll of 10 gives 466, and 476 is
    // the last scroll that still moves the window. The largest values also check that the
    // arithmetic does not wrap round, since adding even one row to UINT64_MAX would give a small
    // number.
    const Case cases[] = {
        {0, 476},             // End
        {10, 466},            // PgUp from the bottom
        {476, 0},             // exactly the top
        {477, 0},             // beyond it: clamped
        {UINT64_MAX / 2, 0},  // Home
        {UINT64_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scroll);
        const Body body = output_body(&store, c.scroll, 80, 25);
        const auto rows = texts(body);
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_EQ(rows[0], title(500));
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(rows[static_cast<size_t>(1 + i)], " line " + std::to_string(c.first + i));
    }
}

TEST(OutputScreen, FewerLinesThanRowsShowFromTheTopWhateverTheScroll) {
    OutputStore store;
    store.append(OutputStream::Stdout, "a");
    store.append(OutputStream::Stderr, "b");
    // Two lines fit in the 24 output rows, so the furthest the window can scroll is 0 and each of
    // these values gives the same body.
    for (const uint64_t scroll : {uint64_t{0}, uint64_t{1}, uint64_t{1000}}) {
        const Body body = output_body(&store, scroll, 80, 25);
        EXPECT_EQ(texts(body), (std::vector<std::string>{title(2), " a", " b"}));
        EXPECT_EQ(body.lines()[1].spans[1].style, tone_style(Tone::Plain));
        EXPECT_EQ(body.lines()[2].spans[1].style, tone_style(Tone::Info));  // standard error
    }
}

TEST(OutputScreen, LinesAreCleanedCutAndStripped) {
    OutputStore store;
    store.append(OutputStream::Stdout, "abcdefghijklmnopqrstuvwxyz");
    store.append(OutputStream::Stdout, "      ");
    store.append(OutputStream::Stdout, "\x1b[31mred\x1b[0m\tx  ");
    store.append(OutputStream::Stdout, "wide 日本語 text");
    // At 20 columns the long line becomes a space, 17 letters and the ellipsis, 19 cells in all.
    // The line of blanks keeps its row but loses its text, the escape sequences vanish, and the
    // tab turns into one space.
    const Body body = output_body(&store, 0, 20, 10);
    EXPECT_EQ(texts(body),
              (std::vector<std::string>{title(4), " abcdefghijklmnopq…", " ", " red x", " wide 日本語 text"}));
}

TEST(OutputScreen, TitleCountsDroppedLinesToo) {
    OutputStore store;
    // The lines are numbered from 0, so the five dropped are 0 to 4 and the oldest one held is
    // "5". The scroll to the top must stop there, while the title still counts the dropped ones.
    for (size_t i = 0; i < OutputStore::max_lines + 5; ++i) store.append(OutputStream::Stdout, std::to_string(i));
    const auto rows = texts(output_body(&store, UINT64_MAX, 80, 4));
    EXPECT_EQ(rows, (std::vector<std::string>{title(OutputStore::max_lines + 5), " 5", " 6", " 7"}));
}

TEST(OutputScreen, FrameShowsTheProgramsOutputUnderTheTabs) {
    // The program prints nothing itself, so the 40 lines appended below are the whole count in the
    // title.
    App app = test::launched_app("exit 0");
    ASSERT_EQ(test::exit_within_a_minute(*app.source.program()), 0);
    const auto& store = app.source.program()->output();
    ASSERT_NE(store, nullptr);
    for (int i = 0; i < 40; ++i)
        store->append(i % 2 ? OutputStream::Stderr : OutputStream::Stdout, "out " + std::to_string(i));
    app.screen = Screen::Output;
    // With 6 output rows the window starts at 40 - 6 - 3 = 31 and ends at 36.
    app.output.scroll = 3;
    const auto d = test::draw(app, 60, 12);  // body of 7: the title and 6 lines
    // With a two-digit count the title is exactly 60 cells wide, so a narrower frame would not
    // show it whole.
    EXPECT_EQ(d.rows[3], padded(title(40), 60));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.rows[static_cast<size_t>(4 + i)], padded(" out " + std::to_string(31 + i), 60));
    // Column 0 is the margin, so the line's own style is read from column 1. Odd numbers were
    // appended as standard error.
    EXPECT_EQ(d.at(1, 4).style, tone_style(Tone::Info));                      // 31: standard error
    EXPECT_EQ(d.at(1, 5).style, tone_style(Tone::Plain));                     // 32: standard output
    EXPECT_TRUE(d.rows[11].starts_with(" ↑↓ or the wheel …")) << d.rows[11];  // the hint, cut
}

}  // namespace
}  // namespace vw
