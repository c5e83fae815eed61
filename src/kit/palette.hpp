// The dashboard's palette: tones and the fixed element styles, for each kind of terminal (256, 16
// or 8 colours, on a dark or a light background) and in no-colour mode.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/background.hpp"
#include "kit/style.hpp"

namespace vw {

// What most text is styled by; a tone sets only the foreground (or, without colour, one attribute).
enum class Tone : uint8_t { Plain, Accent, Good, Warn, Bad, Info, Muted, Faint };

// Elements with styles of their own.
enum class Look : uint8_t {
    Heading,  // section titles, help headings, column headings of the report
    ActiveTab,
    InactiveTab,
    FilterChip,
    SelectedRow,        // a line style
    ButtonActiveKey,    // footer button while active: key part
    ButtonActiveLabel,  // ... label part
    ButtonInactiveKey,
    ButtonInactiveLabel,
    DialogButtonFirst,
    DialogButtonOther,
    DialogBorder,
    HeaderDetail,
};

// The colour sets. Each gives every tone the same meaning; the 256-colour ones use xterm's
// palette, the others only the basic colours (0-15, or 0-7 with bold for the bright ones).
enum class Palette : uint8_t { NoColour, Dark256, Light256, Dark16, Light16, Dark8, Light8 };

// The palette for a terminal with `colours` colours (fewer than 8: none) on `background`
// (unknown: dark, the common case).
Palette choose_palette(int colours, Background background);

// How many colours a palette's styles use: 0, 8, 16 or 256.
int palette_colours(Palette palette);

Style tone_style(Tone tone, Palette palette);
Style look_style(Look look, Palette palette);

// What the help calls a tone's colour in this palette ("orange", "bold", ...); empty for Plain.
std::string_view colour_name(Tone tone, Palette palette);

// The dark 256-colour palette, or no colour.
Style tone_style(Tone tone, bool no_color);
Style look_style(Look look, bool no_color);

// The same, with the run's palette.
Style tone_style(Tone tone);
Style look_style(Look look);

}  // namespace vw
