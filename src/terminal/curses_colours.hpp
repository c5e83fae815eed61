// The curses terminal's colours: the run's palette chosen for the terminal's description and
// background, the library's colours started for it, and what dim text is drawn with.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif
#include <curses.h>

namespace vw {

// For a terminal the library has set up (newterm) but not read from: fixes the run's palette,
// unless the entry fixed it already (NO_COLOR), from the colours the description gives and the
// background the terminal tells when asked on `in_fd` / `out_fd` (or COLORFGBG when it does not
// answer), and starts the library's colours. False when cells are drawn without colours.
bool set_up_colours(int in_fd, int out_fd);

// What the terminal draws dim text with: A_DIM, or where its description cannot show dim
// (kitty's and rxvt-unicode's), italics if it has them, else nothing, so that muted text looks
// like the rest.
attr_t dim_attribute();

}  // namespace vw
