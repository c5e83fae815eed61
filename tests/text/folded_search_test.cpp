// FoldedSearch: a typed text found inside longer texts, letters compared without their case.
#include "text/folded_search.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vw {
namespace {

TEST(FoldedSearch, FindsTheNeedleWhateverTheCaseOfItsLetters) {
    struct Case {
        std::string needle;
        std::string text;
        bool found;
    };
    const std::string long_needle(300, 'q');
    const std::vector<Case> cases = {
        {"", "", true},
        {"", "anything", true},
        {"customer 42", "lookup(Customer 42, region=eu)", true},
        {"CUSTOMER", "customer", true},
        {"customer 43", "customer 42", false},
        {"abc", "ab", false},
        {"aab", "aaab", true},   // a partial match just before the real one
        {"ab", "xxxxab", true},  // at the very end
        {"ab", "abxxxx", true},  // at the very start
        {"ba", "abab", true},
        {"zz", "a-z", false},
        {"test_cart", "read tests/TEST_CART.py", true},
        {"cafe", "café", false},         // é is not e
        {"café", "CAFÉ au lait", true},  // non-ASCII letters fold too
        {"ÄRGER", "viel ärger", true},
        {"ärger", "viel arger", false},
        {"x", "ünïcödé x", true},  // an ASCII needle in UTF-8 text
        {"界", "世界", true},
        {long_needle, "a" + long_needle + "b", true},  // shifts beyond a byte's reach
        {long_needle, std::string(299, 'q'), false},
        {long_needle, std::string(299, 'q') + "x" + std::string(300, 'Q'), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldedSearch(c.needle).found_in(c.text), c.found) << c.needle.substr(0, 20) << " in " << c.text;
    }
    EXPECT_TRUE(FoldedSearch("").empty());
    EXPECT_FALSE(FoldedSearch("a").empty());
}

// Both sides fold the same full way, so letters that fold to several, or that an ASCII letter
// folds to, meet whichever side they are typed on.
TEST(FoldedSearch, LettersBeyondAsciiFoldAsTheirFullCaseFolding) {
    struct Case {
        std::string needle;
        std::string text;
        bool found;
    };
    const std::vector<Case> cases = {
        {"İSTANBUL", "flights to İstanbul", true},
        {"İSTANBUL", "flights to istanbul", true},
        {"İSTANBUL", "FLIGHTS TO ISTANBUL", true},
        {"istanbul", "flights to İstanbul", true},
        {"İstanbul", "Ankara", false},
        {"\u212A", "\u212A", true},  // the Kelvin sign
        {"\u212A", "k", true},
        {"\u212A", "K", true},
        {"k", "300 \u212A", true},  // an ASCII needle in a text with no ASCII k at all
        {"300 k", "300 \u212A", true},
        {"ß", "STRASSE", true},
        {"strasse", "Straße", true},
        {"STRASSE", "straße", true},
        {"sse", "Straße", true},  // a match that starts inside the folding of ß
        {"ße", "strasse", true},
        {"ss", "ſs", true},  // the long s
        {"ﬁle", "FILE", true},
        {"file", "a ﬁle", true},
        {"ΣΟΦΟΣ", "σοφος", true},
        {"σοφος", "σοφοσ", true},  // the final sigma folds as any other
        {"ΣΟΦΟΣ", "ΣΟΦΌΣ", false},
        {"e\u0301", "CAFE\u0301", true},  // combining marks stay as they are
        {"cafe\u0301", "cafe", false},
        // An ASCII needle the bytes miss is looked for around each letter that folds to ASCII ones,
        // however far apart those letters lie, and whatever stands just before the match.
        {"0 k", "ß" + std::string(200, 'x') + "300 \u212A", true},
        {"0 k", "300 \u212A" + std::string(200, 'x') + "ß", true},
        {"0 k", "ß 300 " + std::string(200, 'x') + " \u212A", false},
        {"fiss", "a ﬁß b", true},
        {"xk", "ééééx\u212A", true},
        {"xk", "x\u00E9\u212A", false},
        {"ab\xff", "xAB\xffx", true},  // ill-formed bytes read as U+FFFD on both sides
        {"\xfe", "\xff", true},
        {"\xff", "ab", false},
        {"ÿ", "\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldedSearch(c.needle).found_in(c.text), c.found) << c.needle << " in " << c.text;
        EXPECT_EQ(FoldedSearch(c.needle).find(c.text).has_value(), c.found) << c.needle << " in " << c.text;
    }
}

// Every text contains itself and its own upper and lower case forms, however it is written.
TEST(FoldedSearch, ATextAlwaysContainsItself) {
    const std::vector<std::string> texts = {
        "İstanbul",          "\u212A",  "ß",    "ẞ",           "ﬁ", "ΣΟΦΟΣ σοφος", "e\u0301\u0301", "\xff\xfe",
        "\xe2\x84",          "ǰ",       "ŉ",    "ẖ",           "ΐ", "ﬀﬃ",          "i\u0307",       "A\u0130\u0131",
        "\xf0\x9f\x98\x80x", "\u1E9Ez", "\xc3", "abc\xc3\x9f",
    };
    for (const std::string& t : texts) {
        EXPECT_TRUE(FoldedSearch(t).found_in(t)) << t;
        EXPECT_EQ(FoldedSearch(t).find("<" + t + ">"), (FoundSpan{1, 1 + t.size()})) << t;
    }
}

// Where the needle was found, in whole code points of the text, for the rows that show it.
TEST(FoldedSearch, FindGivesTheBytesOfTheFirstMatch) {
    struct Case {
        std::string needle;
        std::string text;
        FoundSpan span;
    };
    const std::vector<Case> cases = {
        {"ab", "xxABxab", {2, 4}},   {"STAN", "İstanbul", {2, 6}}, {"i", "aİb", {1, 3}},
        {"s", "Straße", {0, 1}},     {"se", "Straße", {4, 7}},  // starts inside ß: all of ß is marked
        {"k", "a \u212A k", {2, 5}}, {"ss", "\xffß", {1, 3}},      {"aab", "aaab", {1, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldedSearch(c.needle).find(c.text), c.span) << c.needle << " in " << c.text;
    }
    EXPECT_FALSE(FoldedSearch("").find("text").has_value());
    EXPECT_FALSE(FoldedSearch("q").find("text").has_value());
}

TEST(FoldedSearch, FoldsEachCodePointToOneToThree) {
    struct Case {
        char32_t c;
        std::u32string folded;
    };
    const std::vector<Case> cases = {
        {U'A', U"a"},           {U'\u0130', U"i"},      {U'\u0131', U"\u0131"}, {U'\u212A', U"k"},
        {U'\u00DF', U"ss"},     {U'\u1E9E', U"ss"},     {U'\uFB03', U"ffi"},    {U'\u0390', U"\u03B9\u0308\u0301"},
        {U'\u03C2', U"\u03C3"}, {U'\uFFFD', U"\uFFFD"}, {U'界', U"界"},
    };
    for (const Case& c : cases) {
        std::array<char32_t, 3> out{};
        const std::size_t n = fold_code_point(c.c, out);
        EXPECT_EQ(std::u32string(out.data(), n), c.folded) << static_cast<std::uint32_t>(c.c);
    }
}

}  // namespace
}  // namespace vw
