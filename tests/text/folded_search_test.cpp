// FoldedSearch: a typed text found inside longer texts, letters compared without their case.
#include "text/folded_search.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vw
