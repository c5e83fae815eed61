// The run's palette, and with it the no-colour answer: whether the dashboard shows attributes
// instead of colours. Fixed once for the whole run; the only global state of the drawing kit.
#pragma once

#include "kit/palette.hpp"

namespace vw {

// True when a NO_COLOR value asks for no colour: present and not empty.
bool no_color_requested(const char* env_value);

// Fixes the palette for the rest of the run. Only the first fixing counts (by these calls or by
// the first read); returns whether this call fixed it. The entry fixes it to no colour when
// NO_COLOR asks; otherwise the terminal does, by its colours and background, before anything is
// drawn. The kit reads no environment.
bool set_run_palette(Palette palette);
// set_run_palette(Palette::NoColour), or the dark 256-colour palette.
bool set_no_color(bool no_color);

// The palette. If nothing fixed it yet, it is fixed now to the dark 256-colour one.
Palette run_palette();

// Whether something has fixed the palette yet, without fixing it.
bool run_palette_fixed();

// run_palette() is NoColour.
bool no_color();

}  // namespace vw
