// wrap_text: a whole text over as many rows as it needs, its own line breaks kept.
#include "kit/wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/width.hpp"

namespace vw {
namespace {

using Rows = std::vector<std::string>;

// Checks that wrapping splits text into rows no wider than asked, measured in terminal cells,
// while keeping the text's own line breaks and indentation. A table covers the edge cases, and a
// long generated text then checks that no word is lost.
TEST(WrapText, BreaksAtSpacesKeepsLineBreaksAndCleans) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        Rows rows;
    };
    // In the fox case, "the quick" takes 9 cells and adding " brown" would make 15, so the row
    // breaks there and the space is dropped.
    const std::vector<Case> cases = {
        {"empty text: one empty row", "", 10, {""}},
        {"fits", "a short one", 20, {"a short one"}},
        {"breaks at the last space that fits", "the quick brown fox", 10, {"the quick", "brown fox"}},
        {"white space at a break goes", "aaaa     bbbb", 4, {"aaaa", "bbbb"}},
        {"a word wider than a row is cut between characters", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
        {"line feeds start rows, empty lines stay", "one\n\ntwo", 10, {"one", "", "two"}},
        {"CR LF and a lone CR are line breaks too", "a\r\nb\rc", 10, {"a", "b", "c"}},
        {"a trailing line break ends with an empty row", "a\n", 10, {"a", ""}},
        {"indentation stays", "def f():\n    return 1", 20, {"def f():", "    return 1"}},
        {"a line of blanks is an empty row", "a\n   \nb", 10, {"a", "", "b"}},
        {"controls and escapes are cleaned", "red\x1b[31m text\x07", 20, {"red text"}},
        {"tabs are spaces", "a\tb", 10, {"a b"}},
        {"wide characters count two cells", "界界界", 4, {"界界", "界"}},
        {"width 0 counts as 1", "ab", 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrap_text(c.text, c.width), c.rows) << c.name;
    }
}

TEST(WrapText, LongTextKeepsEveryWordWithinTheWidth) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "word" + std::to_string(i) + " ";
    const Rows rows = wrap_text(text, 37);
    std::string joined;
    for (const std::string& row : rows) {
        EXPECT_LE(text_width(row), 37u) << row;
        joined += row + " ";
    }
    // Each break drops one space and the loop puts one back after every row. The longest word has
    // 7 cells, so none is cut at width 37; a cut word would gain a space and fail here.
    EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace vw
