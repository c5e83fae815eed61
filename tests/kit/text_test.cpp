// fit, fit_right, bar and sparkline: the column shaping every row of the dashboard relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kit/text.hpp"
#include "text/clean_text.hpp"
#include "text/width.hpp"

namespace vw {
namespace {

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct FitCase {
    std::string text;
    size_t width;
    std::string expected;
};

TEST(Fit, CutsPadsAndCleans) {
    const std::vector<FitCase> cases = {
        {"abcdef", 4, "abc…"},
        {"ab", 4, "ab  "},
        {"anything", 0, ""},
        {"", 0, ""},
        {"", 3, "   "},
        {"a\tb", 3, "a b"},
        {"abcd", 4, "abcd"},
        {"abcde", 1, "…"},
        // Wide characters count two cells; one that would cross the cut is left out and the
        // ellipsis is padded to the full width.
        {"中文字", 6, "中文字"},
        {"中文字", 5, "中文…"},
        {"中文字", 4, "中… "},
        {"中", 1, "…"},
        {"中", 2, "中"},
        // Zero-width marks ride along with their character, also at the cut.
        {"e\u0301tude", 5, "e\u0301tude"},
        {"ae\u0301bc", 3, "ae\u0301…"},
        // Escape sequences and controls never reach the terminal.
        {"\x1b[31mred\x1b[0m", 5, "red  "},
        {"a\x07"
         "b\r\nc",
         6, "ab  c "},
        {"\x1b[31mlong red text", 4, "lon…"},
        {"x\xC2\x85y", 3, "xy "},  // C1 control NEL
        {"a\xFF"
         "b",
         3, "a\uFFFDb"},  // ill-formed UTF-8
        {"tail\x1b", 5, "tail "},
        // Bidi controls go and the Unicode line breaks become spaces, also on the no-copy path.
        {"a\u202Eb\u2066c\u2069", 4, "abc "},
        {"a\u2028b\u2029c", 5, "a b c"},
        {"\U0001F469\u200D\U0001F4BB", 5, "\U0001F469\u200D\U0001F4BB "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit(c.text, c.width), c.expected) << "text=" << c.text << " width=" << c.width;
    }
}

TEST(Fit, IntoAppendsToTheBuffer) {
    std::string out = "> ";
    fit_into(out, "abcdef", 4);
    fit_right_into(out, "7", 3);
    EXPECT_EQ(out, "> abc…  7");
}

// Random texts with controls, escapes, C1 controls, ill-formed bytes, wide and combining
// characters: the result is always exactly `width` cells, holds no control character, and equals
// the result for the cleaned text (so the no-copy path for clean text agrees with clean_text).
TEST(Fit, AlwaysExactWidthAndCleanOnRandomTexts) {
    const std::vector<std::string> pieces = {"a",       "Z",      " ",      "\t",       "\n",       "\x1b",         "[",
                                             "m",       "\x7f",   "\x01",   "\xC2\x80", "\xC2\x9F", "\xC2\xA0",     "é",
                                             "e\u0301", "中",     "😀",      "\xFF",     "\xE4\xB8", "\xED\xA0\x80", "…",
                                             "\u200B",  "\u202E", "\u2066", "\u2028",   "\u2029",   "\u200D"};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<size_t> len(0, 12);
    std::uniform_int_distribution<size_t> wid(0, 14);
    for (int i = 0; i < 5000; ++i) {
        std::string s;
        for (size_t k = len(rng); k > 0; --k) s += pieces[pick(rng)];
        const size_t w = wid(rng);
        const std::string f = fit(s, w);
        ASSERT_EQ(text_width(f), w) << "text=" << s;
        ASSERT_EQ(clean_text(f), f) << "text=" << s;
        ASSERT_EQ(f, fit(clean_text(s), w)) << "text=" << s;
        const std::string r = fit_right(s, w);
        ASSERT_EQ(text_width(r), w) << "text=" << s;
        ASSERT_EQ(clean_text(r), r) << "text=" << s;
    }
}

TEST(FitRight, AlignsRightOrFits) {
    const std::vector<FitCase> cases = {
        {"7", 4, "   7"},
        {"1234", 4, "1234"},
        {"12345", 4, "123…"},
        {"-", 7, "      -"},
        {"中", 4, "  中"},
        {"x", 0, ""},
        // Also cleaned when it is short (nothing unsafe is passed through).
        {"\x1b[2J7", 3, "  7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_right(c.text, c.width), c.expected) << "text=" << c.text << " width=" << c.width;
    }
}

TEST(Bar, RoundsAndClamps) {
    struct Case {
        double fraction;
        size_t width;
        size_t filled;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {0.5, 10, 5},  {1.7, 4, 4}, {-1, 3, 0},  {0.25, 10, 3},  // 2.5 rounds away from zero
        {0.24, 10, 2}, {0.0, 5, 0}, {1.0, 5, 5}, {0.5, 0, 0},   {nan, 4, 0}, {inf, 4, 4}, {-inf, 4, 0}, {0.999, 12, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bar(c.fraction, c.width), repeat("█", c.filled) + repeat("░", c.width - c.filled))
            << "fraction=" << c.fraction << " width=" << c.width;
    }
}

TEST(Sparkline, ScalesToTheLargestValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> values;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{0, 0}, "▁▁"},
        {{1, 2, 4}, "▃▅█"},  // levels 2, 4 and 7
        {{nan, 2}, "▁█"},    // not a number: ignored for the top, shown lowest
        {{-5, 1}, "▁█"},
        {{-5, -1}, "▁▁"},  // the top is never below 0
        {{0, 1, 2, 3, 4, 5, 6, 7}, "▁▂▃▄▅▆▇█"},
        {{nan}, "▁"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sparkline(c.values), c.expected);
    }
}

TEST(Sparkline, TakesAnyRangeThroughAProjection) {
    // As the Overview does with a function's recent (duration, ok) pairs.
    const std::deque<std::pair<double, bool>> recent = {{1.0, true}, {2.0, false}, {4.0, true}};
    std::string out = "x";
    sparkline_into(out, recent, [](const auto& p) { return p.first; });
    EXPECT_EQ(out, "x▃▅█");

    const std::vector<unsigned> counts = {0, 7, 0};
    std::string c;
    sparkline_into(c, counts, [](unsigned v) { return v; });
    EXPECT_EQ(c, "▁█▁");
}

}  // namespace
}  // namespace vw
