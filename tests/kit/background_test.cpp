// A light or dark background from the terminal's answer to the colour query, or from COLORFGBG.
#include "kit/background.hpp"

#include <gtest/gtest.h>

namespace vw {
namespace {

TEST(Background, FromTheColourQuerysAnswer) {
    struct Case {
        const char* payload;
        Background background;
    };
    const Case cases[] = {
        {"rgb:ffff/ffff/ffff", Background::Light},  // xterm's stock white
        {"rgb:0000/0000/0000", Background::Dark},
        {"rgb:1e1e/1e1e/2e2e", Background::Dark},   // a dark theme's near-black
        {"rgb:fdfd/f6f6/e3e3", Background::Light},  // a cream light theme
        {"rgb:ff/ff/ff", Background::Light},        // two, one or three digits a channel
        {"rgb:f/f/f", Background::Light},
        {"rgb:333/333/333", Background::Dark},
        {"rgb:0000/ffff/0000", Background::Light},  // pure green is bright to the eye
        {"rgb:0000/0000/ffff", Background::Dark},   // pure blue is not
        {"rgba:ffff/ffff/ffff/0000", Background::Light},
        {"", Background::Unknown},
        {"rgb:", Background::Unknown},
        {"rgb:ffff/ffff", Background::Unknown},
        {"rgb:ffff/ffff/ffff/ffff", Background::Unknown},
        {"rgb:fffff/0/0", Background::Unknown},
        {"rgb:gg/00/00", Background::Unknown},
        {"rgb:/00/00", Background::Unknown},
        {"#ffffff", Background::Unknown},
        {"?", Background::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(background_from_reply(c.payload), c.background) << c.payload;
}

TEST(Background, FromColorfgbg) {
    struct Case {
        const char* value;
        Background background;
    };
    const Case cases[] = {
        {"0;15", Background::Light},
        {"15;0", Background::Dark},
        {"0;default;15", Background::Light},
        {"0;7", Background::Light},
        {"7;8", Background::Dark},
        {"0;12", Background::Light},
        {"default;default", Background::Unknown},
        {"", Background::Unknown},
        {"15", Background::Unknown},
        {"0;16", Background::Unknown},
        {"0;", Background::Unknown},
        {"0;-1", Background::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(background_from_colorfgbg(c.value), c.background) << c.value;
}

}  // namespace
}  // namespace vw
