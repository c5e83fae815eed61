// Display widths in terminal cells.
#include "text/width.hpp"

#include <gtest/gtest.h>

namespace vw {
namespace {

TEST(Width, CharWidths) {
    struct Case {
        char32_t c;
        int width;
    };
    const Case cases[] = {
        {U'a', 1},    {U' ', 1},   {U'~', 1},     {0x00, 0},       {0x07, 0}, {U'\t', 0},
        {0x1B, 0},    {0x7F, 0},   {0x85, 0},     {0x9F, 0},       {0xA0, 1}, {0xE9, 1},  // é
        {0x0301, 0},                                                                      // combining acute
        {0x200B, 0},                                                                      // zero width space
        {0x4E2D, 2},                                                                      // 中
        {0xFF21, 2},                                                                      // fullwidth A
        {0x3000, 2},                                                                      // ideographic space
        {0x1F600, 2},                                                                     // emoji
        {0x20000, 2},                                                                     // CJK extension B
        {0x2026, 1},                                                                      // …
        {0x2588, 1},                                                                      // █
        {0xFFFD, 1},  {0xD800, 1}, {0x110000, 1}, {0xFFFFFFFF, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(char_width(c.c), c.width) << std::hex << uint32_t(c.c);
}

TEST(Width, TextWidths) {
    struct Case {
        std::string text;
        size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\tb\n", 2},
        {"\xE4\xB8\xAD\xE6\x96\x87", 4},  // 中文
        {"e\xCC\x81", 1},                 // e + combining acute
        {"\xF0\x9F\x98\x80!", 3},         // emoji and !
        {"\xFF", 1},                      // one ill-formed byte shows as one U+FFFD
        {"\xE4\xB8", 1},                  // a truncated wide character is one U+FFFD
        {"\xC2\x9B"
         "x",
         1},  // C1 control
        {std::string("a\0b", 3), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(text_width(c.text), c.width) << c.text;
}

}  // namespace
}  // namespace vw
