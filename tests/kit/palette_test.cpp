// The palettes (256, 16 and 8 colours on dark and light backgrounds, and no colour), the choice
// among them, and the run-wide answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kit/line.hpp"
#include "kit/no_color.hpp"
#include "kit/palette.hpp"

namespace vw {
namespace {

Style fg(uint8_t c, uint8_t attrs = 0) { return Style{c, std::nullopt, attrs}; }
Style fgbg(uint8_t f, uint8_t b, uint8_t attrs = 0) { return Style{f, b, attrs}; }
Style attrs(uint8_t a) { return Style{std::nullopt, std::nullopt, a}; }

constexpr std::array all_tones = {Tone::Plain, Tone::Accent, Tone::Good,  Tone::Warn,
                                  Tone::Bad,   Tone::Info,   Tone::Muted, Tone::Faint};
constexpr std::array all_looks = {Look::Heading,           Look::ActiveTab,         Look::InactiveTab,
                                  Look::FilterChip,        Look::SelectedRow,       Look::ButtonActiveKey,
                                  Look::ButtonActiveLabel, Look::ButtonInactiveKey, Look::ButtonInactiveLabel,
                                  Look::DialogButtonFirst, Look::DialogButtonOther, Look::DialogBorder,
                                  Look::HeaderDetail};
constexpr std::array colour_palettes = {Palette::Dark256, Palette::Light256, Palette::Dark16,
                                        Palette::Light16, Palette::Dark8,    Palette::Light8};

bool light(Palette p) { return p == Palette::Light256 || p == Palette::Light16 || p == Palette::Light8; }

// xterm's colours for the 256 indices: the basic sixteen as xterm draws them, the colour cube and
// the grey ramp (the same in every terminal).
std::array<double, 3> rgb(int index) {
    static constexpr std::array<int, 16> basic = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                                                  0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                                                  0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
    int r = 0;
    int g = 0;
    int b = 0;
    if (index < 16) {
        const int c = basic[static_cast<size_t>(index)];
        r = c >> 16;
        g = (c >> 8) & 0xff;
        b = c & 0xff;
    } else if (index < 232) {
        const auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
        r = level((index - 16) / 36);
        g = level((index - 16) / 6 % 6);
        b = level((index - 16) % 6);
    } else {
        r = g = b = 8 + 10 * (index - 232);
    }
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The contrast ratio of two colours by their relative luminance (1 to 21).
double luminance(int index) {
    const auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto [r, g, b] = rgb(index);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double contrast(int a, int b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Palette, ChosenFromTheColoursAndTheBackground) {
    struct Case {
        int colours;
        Background background;
        Palette palette;
    };
    const Case cases[] = {
        {-1, Background::Unknown, Palette::NoColour}, {0, Background::Light, Palette::NoColour},
        {2, Background::Dark, Palette::NoColour},     {7, Background::Light, Palette::NoColour},
        {8, Background::Unknown, Palette::Dark8},     {8, Background::Dark, Palette::Dark8},
        {8, Background::Light, Palette::Light8},      {15, Background::Light, Palette::Light8},
        {16, Background::Unknown, Palette::Dark16},   {16, Background::Light, Palette::Light16},
        {88, Background::Dark, Palette::Dark16},      {88, Background::Light, Palette::Light16},
        {256, Background::Unknown, Palette::Dark256}, {256, Background::Dark, Palette::Dark256},
        {256, Background::Light, Palette::Light256},  {0x1000000, Background::Light, Palette::Light256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colours << " colours, background " << static_cast<int>(c.background));
        EXPECT_EQ(choose_palette(c.colours, c.background), c.palette);
        EXPECT_LE(palette_colours(c.palette), std::max(c.colours, 0)) << "no index the terminal lacks";
    }
}

TEST(Palette, DarkTonesAndLooksIn256Colours) {
    struct ToneCase {
        Tone tone;
        Style colour;
        Style plain;
    };
    const std::vector<ToneCase> tones = {
        {Tone::Plain, Style{}, Style{}},          {Tone::Accent, fg(215), attrs(Attr::Bold)},
        {Tone::Good, fg(114), Style{}},           {Tone::Warn, fg(221), attrs(Attr::Bold)},
        {Tone::Bad, fg(210), attrs(Attr::Bold)},  {Tone::Info, fg(117), Style{}},
        {Tone::Muted, fg(245), attrs(Attr::Dim)}, {Tone::Faint, fg(239), attrs(Attr::Dim)},
    };
    for (const auto& c : tones) {
        EXPECT_EQ(tone_style(c.tone, Palette::Dark256), c.colour) << static_cast<int>(c.tone);
        EXPECT_EQ(tone_style(c.tone, Palette::NoColour), c.plain) << static_cast<int>(c.tone);
        EXPECT_EQ(tone_style(c.tone, false), c.colour);
        EXPECT_EQ(tone_style(c.tone, true), c.plain);
    }
    struct LookCase {
        Look look;
        Style colour;
        Style plain;
    };
    // The text on a background is light grey, as a dark terminal's own text is.
    const std::vector<LookCase> looks = {
        {Look::Heading, fg(245, Attr::Bold), attrs(Attr::Bold | Attr::Dim)},
        {Look::ActiveTab, fgbg(16, 215, Attr::Bold), attrs(Attr::Bold | Attr::Reversed)},
        {Look::InactiveTab, fg(245), attrs(Attr::Dim)},
        {Look::FilterChip, fgbg(254, 237), attrs(Attr::Reversed)},
        {Look::SelectedRow, fgbg(254, 236), attrs(Attr::Reversed)},
        {Look::ButtonActiveKey, fgbg(16, 215, Attr::Bold), attrs(Attr::Bold | Attr::Reversed)},
        {Look::ButtonActiveLabel, fgbg(16, 215), attrs(Attr::Bold | Attr::Reversed)},
        {Look::ButtonInactiveKey, fgbg(215, 237, Attr::Bold), attrs(Attr::Bold | Attr::Reversed)},
        {Look::ButtonInactiveLabel, fgbg(254, 237), attrs(Attr::Reversed)},
        {Look::DialogButtonFirst, fgbg(16, 215), attrs(Attr::Bold | Attr::Reversed)},
        {Look::DialogButtonOther, fgbg(254, 237), attrs(Attr::Reversed)},
        {Look::DialogBorder, fg(215), attrs(Attr::Bold)},
        {Look::HeaderDetail, attrs(Attr::Bold), attrs(Attr::Bold)},
    };
    for (const auto& c : looks) {
        EXPECT_EQ(look_style(c.look, Palette::Dark256), c.colour) << static_cast<int>(c.look);
        EXPECT_EQ(look_style(c.look, Palette::NoColour), c.plain) << static_cast<int>(c.look);
        EXPECT_EQ(look_style(c.look, false), c.colour);
        EXPECT_EQ(look_style(c.look, true), c.plain);
    }
}

TEST(Palette, NoColourModeSendsNoColourAtAll) {
    for (const Tone t : all_tones) {
        const Style s = tone_style(t, Palette::NoColour);
        EXPECT_FALSE(s.fg || s.bg);
    }
    for (const Look l : all_looks) {
        const Style s = look_style(l, Palette::NoColour);
        EXPECT_FALSE(s.fg || s.bg);
    }
}

TEST(Palette, EveryStyleWithABackgroundSetsItsForeground) {
    // Else its text is the terminal's own colour, which may be the background's: black on
    // near-black on a light terminal given the dark palette.
    for (const Palette p : colour_palettes) {
        for (const Look l : all_looks) {
            const Style s = look_style(l, p);
            if (s.bg) {
                EXPECT_TRUE(s.fg) << "palette " << static_cast<int>(p) << ", look " << static_cast<int>(l);
            }
        }
        // Tones set a foreground only, so they read on any line style.
        for (const Tone t : all_tones) EXPECT_FALSE(tone_style(t, p).bg);
    }
}

TEST(Palette, OnlyIndicesTheTerminalHas) {
    for (const Palette p : colour_palettes) {
        const int most = palette_colours(p);
        const auto fits = [most](const Style& s) { return (!s.fg || *s.fg < most) && (!s.bg || *s.bg < most); };
        for (const Tone t : all_tones) EXPECT_TRUE(fits(tone_style(t, p))) << static_cast<int>(p);
        for (const Look l : all_looks) EXPECT_TRUE(fits(look_style(l, p))) << static_cast<int>(p);
    }
}

TEST(Palette, BackgroundsAndTheirTextContrast) {
    for (const Palette p : colour_palettes) {
        for (const Look l : all_looks) {
            const Style s = look_style(l, p);
            if (!s.bg) continue;
            SCOPED_TRACE(::testing::Message() << "palette " << static_cast<int>(p) << ", look " << static_cast<int>(l));
            EXPECT_GE(contrast(*s.fg, *s.bg), 3.0);
            // Black text is not bold on a basic colour: bold turns basic colours bright in many
            // terminals, and bright black is grey.
            if (palette_colours(p) <= 16 && *s.fg == 0) {
                EXPECT_FALSE(s.has(Attr::Bold));
            }
        }
        // The selected row is read on every screen: dark on light or light on dark, both set.
        const Style selected = look_style(Look::SelectedRow, p);
        ASSERT_TRUE(selected.fg && selected.bg) << static_cast<int>(p);
        EXPECT_GE(contrast(*selected.fg, *selected.bg), 4.5) << static_cast<int>(p);
    }
    // On a light background, the selected row is a light band with dark text; on a dark one, the
    // reverse.
    EXPECT_GT(luminance(*look_style(Look::SelectedRow, Palette::Light256).bg), 0.5);
    EXPECT_LT(luminance(*look_style(Look::SelectedRow, Palette::Light256).fg), 0.1);
    EXPECT_LT(luminance(*look_style(Look::SelectedRow, Palette::Dark256).bg), 0.1);
    EXPECT_GT(luminance(*look_style(Look::SelectedRow, Palette::Dark256).fg), 0.5);
}

TEST(Palette, TonesReadOnTheirBackgroundIn256Colours) {
    // 16 is black, 231 white: the backgrounds the two palettes are for. Faint is meant to be faint,
    // not gone; every other tone reads, on the terminal's background and on the selected row.
    for (const Palette p : {Palette::Dark256, Palette::Light256}) {
        const int background = light(p) ? 231 : 16;
        const int selected = *look_style(Look::SelectedRow, p).bg;
        for (const Tone t : all_tones) {
            const Style s = tone_style(t, p);
            if (!s.fg) continue;
            SCOPED_TRACE(::testing::Message() << "palette " << static_cast<int>(p) << ", tone " << static_cast<int>(t));
            const bool faint = t == Tone::Faint;
            EXPECT_GE(contrast(*s.fg, background), faint ? 2.0 : 3.0);
            if (!faint) {
                EXPECT_GE(contrast(*s.fg, selected), 2.5);
            }
        }
        EXPECT_LT(contrast(*tone_style(Tone::Faint, p).fg, background),
                  contrast(*tone_style(Tone::Muted, p).fg, background));
    }
}

TEST(Palette, BasicColoursAreTheNearestOnesOnDarkAndReadableOnesOnLight) {
    struct Case {
        Palette palette;
        Tone tone;
        Style style;
    };
    // Dark: the hues of the 256-colour palette, bright where the terminal has sixteen colours and
    // bold where it has eight (grey, which eight lack, is dim). Light: no yellow or cyan, which
    // many terminals draw too pale for white, and no bright colour.
    const Case cases[] = {
        {Palette::Dark16, Tone::Accent, fg(3)},
        {Palette::Dark16, Tone::Good, fg(10)},
        {Palette::Dark16, Tone::Warn, fg(11)},
        {Palette::Dark16, Tone::Bad, fg(9)},
        {Palette::Dark16, Tone::Info, fg(14)},
        {Palette::Dark16, Tone::Muted, fg(8)},
        {Palette::Dark8, Tone::Accent, fg(3)},
        {Palette::Dark8, Tone::Good, fg(2)},
        {Palette::Dark8, Tone::Warn, fg(3, Attr::Bold)},
        {Palette::Dark8, Tone::Bad, fg(1, Attr::Bold)},
        {Palette::Dark8, Tone::Info, fg(6)},
        {Palette::Dark8, Tone::Muted, attrs(Attr::Dim)},
        {Palette::Light16, Tone::Accent, attrs(Attr::Bold)},
        {Palette::Light16, Tone::Good, fg(2)},
        {Palette::Light16, Tone::Warn, fg(5)},
        {Palette::Light16, Tone::Bad, fg(1)},
        {Palette::Light16, Tone::Info, fg(4)},
        {Palette::Light16, Tone::Muted, fg(8)},
        {Palette::Light8, Tone::Accent, attrs(Attr::Bold)},
        {Palette::Light8, Tone::Muted, attrs(Attr::Dim)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tone_style(c.tone, c.palette), c.style)
            << "palette " << static_cast<int>(c.palette) << ", tone " << static_cast<int>(c.tone);
    }
    for (const Palette p : {Palette::Light16, Palette::Light8}) {
        for (const Tone t : all_tones) {
            const Style s = tone_style(t, p);
            if (!s.fg) continue;
            EXPECT_TRUE(*s.fg != 3 && *s.fg != 6 && (*s.fg < 9)) << static_cast<int>(p) << " " << static_cast<int>(t);
            EXPECT_FALSE(s.has(Attr::Bold)) << "bold would make it bright";
        }
    }
}

TEST(Palette, SelectedRowKeepsItsColoursWhereTheTonesWouldNotRead) {
    // With basic colours, a row's tones are chosen for the terminal's background, not the blue of
    // the selection: the selection's colours stay over them, its attributes still add up.
    // With eight colours, dim stands in for grey and would dim the selection's white too.
    for (const Palette p : {Palette::Dark16, Palette::Light16, Palette::Dark8, Palette::Light8}) {
        SCOPED_TRACE(static_cast<int>(p));
        const Style selected = look_style(Look::SelectedRow, p);
        for (const Tone t : all_tones) {
            const Style on_it = selected.patched(tone_style(t, p));
            EXPECT_EQ(on_it.fg, selected.fg);
            EXPECT_EQ(on_it.bg, selected.bg);
            EXPECT_FALSE(on_it.has(Attr::Dim));
        }
        EXPECT_TRUE(selected.patched(attrs(Attr::Bold)).has(Attr::Bold));
    }
    // With 256 colours the tones stay: they read on its grey.
    const Style dark = look_style(Look::SelectedRow, Palette::Dark256);
    EXPECT_EQ(dark.patched(tone_style(Tone::Bad, Palette::Dark256)).fg, 210);
}

TEST(Palette, EveryMeaningfulToneHasADistinctNameAndLook) {
    // What the help's colour part tells apart must look apart.
    const std::array meaningful = {Tone::Accent, Tone::Good, Tone::Warn, Tone::Bad, Tone::Info, Tone::Muted};
    for (const Palette p : colour_palettes) {
        for (size_t i = 0; i < meaningful.size(); ++i) {
            EXPECT_FALSE(colour_name(meaningful[i], p).empty());
            for (size_t j = i + 1; j < meaningful.size(); ++j) {
                SCOPED_TRACE(::testing::Message()
                             << "palette " << static_cast<int>(p) << ", tones " << static_cast<int>(meaningful[i])
                             << " and " << static_cast<int>(meaningful[j]));
                EXPECT_NE(tone_style(meaningful[i], p), tone_style(meaningful[j], p));
                EXPECT_NE(colour_name(meaningful[i], p), colour_name(meaningful[j], p));
            }
        }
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
    const bool fixed_here = set_run_palette(Palette::Light16);
    const Palette answer = run_palette();
    EXPECT_TRUE(run_palette_fixed());
    if (fixed_here) {
        EXPECT_EQ(answer, Palette::Light16);
    }
    EXPECT_FALSE(set_run_palette(Palette::NoColour));
    EXPECT_FALSE(set_no_color(true));
    EXPECT_EQ(run_palette(), answer);
    EXPECT_EQ(no_color(), answer == Palette::NoColour);
    EXPECT_EQ(Span("x", Tone::Accent).style, tone_style(Tone::Accent, answer));
    EXPECT_EQ(Span::borrowed("x", Tone::Muted).style, tone_style(Tone::Muted, answer));
    EXPECT_EQ(look_style(Look::SelectedRow), look_style(Look::SelectedRow, answer));
}

TEST(Style, SpanSettingsWinOverTheLineStyle) {
    const Style line{std::nullopt, 236, Attr::Reversed};
    const Style span{215, std::nullopt, Attr::Bold};
    EXPECT_EQ(line.patched(span), (Style{215, 236, Attr::Bold | Attr::Reversed}));
    EXPECT_EQ(line.patched(Style{7, 9, 0}), (Style{7, 9, Attr::Reversed}));
    EXPECT_EQ(Style{}.patched(line), line);
}

}  // namespace
}  // namespace vw
