// Palette tables: xterm 256-colour indices, the basic colours, and the attributes that stand in for
// them.
#include "kit/palette.hpp"

#include <array>

#include "kit/no_color.hpp"

namespace vw {

namespace {

constexpr int default_colour = -1;

// A tone's look: a foreground colour (default_colour: the terminal's own) and attributes.
struct Ink {
    int colour;
    uint8_t attrs;
    std::string_view name;
};

using ToneTable = std::array<Ink, 8>;  // in Tone order

// Dark backgrounds: light tints. Light backgrounds: the same hues, darker, so that yellow and blue
// stay readable on white.
constexpr ToneTable dark_256 = {{{default_colour, 0, ""},
                                 {215, 0, "orange"},
                                 {114, 0, "green"},
                                 {221, 0, "yellow"},
                                 {210, 0, "red"},
                                 {117, 0, "blue"},
                                 {245, 0, "grey"},
                                 {239, 0, "dark grey"}}};
constexpr ToneTable light_256 = {{{default_colour, 0, ""},
                                  {166, 0, "orange"},
                                  {28, 0, "green"},
                                  {136, 0, "yellow"},
                                  {160, 0, "red"},
                                  {25, 0, "blue"},
                                  {243, 0, "grey"},
                                  {248, 0, "light grey"}}};
// The nearest basic colours. Orange and yellow become dark and bright yellow; with only eight
// colours bold stands in for bright (most terminals draw bold basic colours bright), and dim for
// grey, which eight colours lack.
constexpr ToneTable dark_16 = {{{default_colour, 0, ""},
                                {3, 0, "dark yellow"},
                                {10, 0, "green"},
                                {11, 0, "yellow"},
                                {9, 0, "red"},
                                {14, 0, "cyan"},
                                {8, 0, "grey"},
                                {8, 0, "grey"}}};
constexpr ToneTable dark_8 = {{{default_colour, 0, ""},
                               {3, 0, "yellow"},
                               {2, 0, "green"},
                               {3, Attr::Bold, "bold yellow"},
                               {1, Attr::Bold, "bold red"},
                               {6, 0, "cyan"},
                               {default_colour, Attr::Dim, "dim"},
                               {default_colour, Attr::Dim, "dim"}}};
// On a light background the basic yellow and cyan are unreadable in many terminals' colours
// (xterm's among them), and bold would turn a colour bright, fainter still: the accent is bold
// text, warnings magenta, information blue.
constexpr ToneTable light_16 = {{{default_colour, 0, ""},
                                 {default_colour, Attr::Bold, "bold"},
                                 {2, 0, "green"},
                                 {5, 0, "magenta"},
                                 {1, 0, "red"},
                                 {4, 0, "blue"},
                                 {8, 0, "grey"},
                                 {8, 0, "grey"}}};
constexpr ToneTable light_8 = {{{default_colour, 0, ""},
                                {default_colour, Attr::Bold, "bold"},
                                {2, 0, "green"},
                                {5, 0, "magenta"},
                                {1, 0, "red"},
                                {4, 0, "blue"},
                                {default_colour, Attr::Dim, "dim"},
                                {default_colour, Attr::Dim, "dim"}}};
constexpr ToneTable no_colour = {{{default_colour, 0, ""},
                                  {default_colour, Attr::Bold, "bold"},
                                  {default_colour, 0, ""},
                                  {default_colour, Attr::Bold, "bold"},
                                  {default_colour, Attr::Bold, "bold"},
                                  {default_colour, 0, ""},
                                  {default_colour, Attr::Dim, "dim"},
                                  {default_colour, Attr::Dim, "dim"}}};

const ToneTable& tones(Palette palette) {
    switch (palette) {
        case Palette::NoColour: return no_colour;
        case Palette::Dark256: return dark_256;
        case Palette::Light256: return light_256;
        case Palette::Dark16: return dark_16;
        case Palette::Light16: return light_16;
        case Palette::Dark8: return dark_8;
        case Palette::Light8: return light_8;
    }
    return no_colour;
}

const Ink& ink(Tone tone, Palette palette) { return tones(palette)[static_cast<uint8_t>(tone)]; }

Style ink_style(const Ink& i, uint8_t more_attrs = 0) {
    Style s;
    if (i.colour != default_colour) s.fg = static_cast<uint8_t>(i.colour);
    s.attrs = static_cast<uint8_t>(i.attrs | more_attrs);
    return s;
}

Style colours(uint8_t fg, uint8_t bg, uint8_t attrs = 0) { return Style{fg, bg, attrs}; }

Style no_colour_look(Look look) {
    switch (look) {
        case Look::Heading: return attr_style(Attr::Bold | Attr::Dim);
        case Look::ActiveTab: return attr_style(Attr::Bold | Attr::Reversed);
        case Look::InactiveTab: return attr_style(Attr::Dim);
        case Look::FilterChip: return attr_style(Attr::Reversed);
        case Look::SelectedRow: return attr_style(Attr::Reversed);
        case Look::ButtonActiveKey: return attr_style(Attr::Bold | Attr::Reversed);
        case Look::ButtonActiveLabel: return attr_style(Attr::Bold | Attr::Reversed);
        case Look::ButtonInactiveKey: return attr_style(Attr::Bold | Attr::Reversed);
        case Look::ButtonInactiveLabel: return attr_style(Attr::Reversed);
        case Look::DialogButtonFirst: return attr_style(Attr::Bold | Attr::Reversed);
        case Look::DialogButtonOther: return attr_style(Attr::Reversed);
        case Look::DialogBorder: return attr_style(Attr::Bold);
        case Look::HeaderDetail: return attr_style(Attr::Bold);
    }
    return Style{};
}

// Every look that sets a background sets its foreground too, so that none depends on the
// terminal's own text colour (black on a light background, white on a dark one).
Style look_256(Look look, bool light) {
    constexpr uint8_t black = 16;
    constexpr uint8_t orange = 215;  // the active parts, dark text on it on either background
    const uint8_t text = light ? black : 254;
    const uint8_t chip = light ? 253 : 237;
    const uint8_t selected = light ? 254 : 236;
    const uint8_t muted = light ? 243 : 245;
    const uint8_t accent = light ? 166 : 215;
    switch (look) {
        case Look::Heading: return fg_style(muted, Attr::Bold);
        case Look::ActiveTab: return colours(black, orange, Attr::Bold);
        case Look::InactiveTab: return fg_style(muted);
        case Look::FilterChip: return colours(text, chip);
        case Look::SelectedRow: return colours(text, selected);
        case Look::ButtonActiveKey: return colours(black, orange, Attr::Bold);
        case Look::ButtonActiveLabel: return colours(black, orange);
        // A darker orange than the tone's, for the grey behind it.
        case Look::ButtonInactiveKey: return colours(light ? 130 : orange, chip, Attr::Bold);
        case Look::ButtonInactiveLabel: return colours(text, chip);
        case Look::DialogButtonFirst: return colours(black, orange);
        case Look::DialogButtonOther: return colours(text, chip);
        case Look::DialogBorder: return fg_style(accent);
        case Look::HeaderDetail: return attr_style(Attr::Bold);
    }
    return Style{};
}

// The basic colours are the terminal's own and differ from one to the next, so the parts with a
// background use pairs that read well in all of them and on either background: black on yellow,
// black on light grey, white on blue. Black text is never bold, which many terminals would turn
// into grey. The selected row keeps its colours over the row's own: the tones, chosen for the
// terminal's background, are not all readable on blue.
Style look_basic(Look look, Palette palette, uint8_t white) {
    constexpr uint8_t black = 0;
    constexpr uint8_t yellow = 3;
    constexpr uint8_t blue = 4;
    constexpr uint8_t grey = 7;
    switch (look) {
        case Look::Heading: return ink_style(ink(Tone::Muted, palette), Attr::Bold);
        case Look::ActiveTab: return colours(black, yellow);
        case Look::InactiveTab: return ink_style(ink(Tone::Muted, palette));
        case Look::FilterChip: return colours(black, grey);
        case Look::SelectedRow: return colours(white, blue, Attr::FixedColours);
        case Look::ButtonActiveKey: return colours(black, yellow);
        case Look::ButtonActiveLabel: return colours(black, yellow);
        case Look::ButtonInactiveKey: return colours(blue, grey);
        case Look::ButtonInactiveLabel: return colours(black, grey);
        case Look::DialogButtonFirst: return colours(black, yellow);
        case Look::DialogButtonOther: return colours(black, grey);
        case Look::DialogBorder: return ink_style(ink(Tone::Accent, palette));
        case Look::HeaderDetail: return attr_style(Attr::Bold);
    }
    return Style{};
}

}  // namespace

Palette choose_palette(int colours, Background background) {
    const bool light = background == Background::Light;
    if (colours >= 256) return light ? Palette::Light256 : Palette::Dark256;
    if (colours >= 16) return light ? Palette::Light16 : Palette::Dark16;
    if (colours >= 8) return light ? Palette::Light8 : Palette::Dark8;
    return Palette::NoColour;
}

int palette_colours(Palette palette) {
    switch (palette) {
        case Palette::NoColour: return 0;
        case Palette::Dark256:
        case Palette::Light256: return 256;
        case Palette::Dark16:
        case Palette::Light16: return 16;
        case Palette::Dark8:
        case Palette::Light8: return 8;
    }
    return 0;
}

Style tone_style(Tone tone, Palette palette) { return ink_style(ink(tone, palette)); }

Style look_style(Look look, Palette palette) {
    switch (palette) {
        case Palette::NoColour: return no_colour_look(look);
        case Palette::Dark256: return look_256(look, false);
        case Palette::Light256: return look_256(look, true);
        case Palette::Dark16:
        case Palette::Light16: return look_basic(look, palette, 15);
        case Palette::Dark8:
        case Palette::Light8: return look_basic(look, palette, 7);
    }
    return Style{};
}

std::string_view colour_name(Tone tone, Palette palette) { return ink(tone, palette).name; }

Style tone_style(Tone tone, bool no_color) { return tone_style(tone, no_color ? Palette::NoColour : Palette::Dark256); }
Style look_style(Look look, bool no_color) { return look_style(look, no_color ? Palette::NoColour : Palette::Dark256); }

Style tone_style(Tone tone) { return tone_style(tone, run_palette()); }
Style look_style(Look look) { return look_style(look, run_palette()); }

}  // namespace vw
