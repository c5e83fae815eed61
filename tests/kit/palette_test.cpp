// The palette in colour and in no-colour mode, and the run-wide no-colour answer.
#include <gtest/gtest.h>

#include <vector>

#include "kit/line.hpp"
#include "kit/no_color.hpp"
#include "kit/palette.hpp"

namespace vw {
namespace {

// Checks how tones and looks become terminal styles, in a colour form and in a form with
// attributes alone. The table tests pass the mode explicitly, so they don't depend on the run-wide
// no-colour answer. That answer is process state which can be fixed once and isn't reset between
// tests. The last test checks how a span's style is laid over its line's style.
Style fg(uint8_t c, uint8_t attrs = 0) { return Style{c, std::nullopt, attrs}; }
Style fgbg(uint8_t f, uint8_t b, uint8_t attrs = 0) { return Style{f, b, attrs}; }
Style bg(uint8_t c) { return Style{std::nullopt, c, 0}; }
Style attrs(uint8_t a) { return Style{std::nullopt, std::nullopt, a}; }

TEST(Palette, Tones) {
    struct Case {
        Tone tone;
        Style colour;
        Style plain;
    };
    // Without colour, Good and Info look the same as Plain, while Accent, Warn and Bad share bold.
    const std::vector<Case> cases = {
        {Tone::Plain, Style{}, Style{}},     {Tone::Accent, fg(215), attrs(kBold)}, {Tone::Good, fg(114), Style{}},
        {Tone::Warn, fg(221), attrs(kBold)}, {Tone::Bad, fg(210), attrs(kBold)},    {Tone::Info, fg(117), Style{}},
        {Tone::Muted, fg(245), attrs(kDim)}, {Tone::Faint, fg(239), attrs(kDim)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tone_style(c.tone, false), c.colour) << static_cast<int>(c.tone);
        EXPECT_EQ(tone_style(c.tone, true), c.plain) << static_cast<int>(c.tone);
    }
}

TEST(Palette, FixedLooks) {
    struct Case {
        Look look;
        Style colour;
        Style plain;
    };
    // A look with a background colour falls back to reverse video. ButtonActiveLabel also gains
    // bold there, which keeps it apart from ButtonInactiveLabel.
    const std::vector<Case> cases = {
        {Look::Heading, fg(245, kBold), attrs(kBold | kDim)},
        {Look::ActiveTab, fgbg(16, 215, kBold), attrs(kBold | kReversed)},
        {Look::InactiveTab, fg(245), attrs(kDim)},
        {Look::FilterChip, bg(237), attrs(kReversed)},
        {Look::SelectedRow, bg(236), attrs(kReversed)},
        {Look::ButtonActiveKey, fgbg(16, 215, kBold), attrs(kBold | kReversed)},
        {Look::ButtonActiveLabel, fgbg(16, 215), attrs(kBold | kReversed)},
        {Look::ButtonInactiveKey, fgbg(215, 237, kBold), attrs(kBold | kReversed)},
        {Look::ButtonInactiveLabel, bg(237), attrs(kReversed)},
        {Look::DialogButtonFirst, fgbg(16, 215), attrs(kBold | kReversed)},
        {Look::DialogButtonOther, bg(237), attrs(kReversed)},
        {Look::DialogBorder, fg(215), attrs(kBold)},
        {Look::HeaderDetail, attrs(kBold), attrs(kBold)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(look_style(c.look, false), c.colour) << static_cast<int>(c.look);
        EXPECT_EQ(look_style(c.look, true), c.plain) << static_cast<int>(c.look);
    }
}

TEST(Palette, NoColourModeSendsNoColourAtAll) {
    // The loop walks the enum by number, so it relies on Faint being the last tone; one added
    // after it would go unchecked.
    for (int t = 0; t <= static_cast<int>(Tone::Faint); ++t) {
        const Style s = tone_style(static_cast<Tone>(t), true);
        EXPECT_FALSE(s.fg || s.bg);
    }
    for (int l = 0; l <= static_cast<int>(Look::HeaderDetail); ++l) {
        const Style s = look_style(static_cast<Look>(l), true);
        EXPECT_FALSE(s.fg || s.bg);
    }
}

TEST(NoColor, EmptyValueKeepsColours) {
    EXPECT_FALSE(no_color_requested(nullptr));
    EXPECT_FALSE(no_color_requested(""));
    EXPECT_TRUE(no_color_requested("1"));
    // The value isn't interpreted: any non-empty text, even 0 or a blank, asks for no colour.
    EXPECT_TRUE(no_color_requested("0"));
    EXPECT_TRUE(no_color_requested(" "));
}

TEST(NoColor, FixedOnceForTheRun) {
    // Whichever came first (this call, or an earlier read), the answer never changes afterwards,
    // and the tone spans follow it.
    const bool fixed_here = set_no_color(true);
    const bool answer = no_color();
    // If something earlier in the process already fixed the answer, this call was refused and the
    // answer may be either value.
    if (fixed_here) {
        EXPECT_TRUE(answer);
    }
    // Asking for the opposite value makes a wrongly accepted change visible in the next check.
    EXPECT_FALSE(set_no_color(!answer));
    EXPECT_EQ(no_color(), answer);
    EXPECT_EQ(Span("x", Tone::Accent).style, tone_style(Tone::Accent, answer));
    EXPECT_EQ(Span::borrowed("x", Tone::Muted).style, tone_style(Tone::Muted, answer));
}

TEST(Style, SpanSettingsWinOverTheLineStyle) {
    const Style line{std::nullopt, 236, kReversed};
    const Style span{215, std::nullopt, kBold};
    EXPECT_EQ(line.patched(span), (Style{215, 236, kBold | kReversed}));
    // Colours are replaced but attributes are combined, so a span with no attributes can't switch
    // off the line's reverse video.
    EXPECT_EQ(line.patched(Style{7, 9, 0}), (Style{7, 9, kReversed}));
    EXPECT_EQ(Style{}.patched(line), line);
}

}  // namespace
}  // namespace vw
