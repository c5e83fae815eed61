// The palette choice's inputs read from the terminal library and the terminal itself.
#include "terminal/curses_colours.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "kit/background.hpp"
#include "kit/no_color.hpp"
#include "kit/palette.hpp"
#include "terminal/colour_query.hpp"

namespace vw {

namespace {

// How long the terminal has to start its answer: terminals answer within milliseconds, and one
// that does not know the question answers the next one at once, so only a terminal that answers
// nothing waits this long. Over ssh the answers come a round trip later, and answers that came
// after the wait would be read as keys: a remote terminal is given a second.
std::chrono::milliseconds colour_query_wait() {
    const bool remote = std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr;
    return std::chrono::milliseconds(remote ? 1000 : 100);
}

std::string string_capability(const char* name) {
    const char* s = tigetstr(name);
    // (char*)-1 is how the library says "not a string capability".
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
    return s;
}

}  // namespace

bool set_up_colours(int in_fd, int out_fd) {
    const int colours = has_colors() ? std::max(tigetnum("colors"), 0) : 0;
    if (!run_palette_fixed()) {
        Background background = Background::Unknown;
        if (colours >= 8) background = query_background(in_fd, out_fd, colour_query_wait());
        if (background == Background::Unknown) {
            if (const char* fgbg = std::getenv("COLORFGBG")) background = background_from_colorfgbg(fgbg);
        }
        set_run_palette(choose_palette(colours, background));
    }
    // A palette fixed before the terminal was known may want more colours than it has: then none
    // rather than wrong ones.
    const Palette palette = run_palette();
    return palette != Palette::NoColour && palette_colours(palette) <= colours && start_color() != ERR &&
           use_default_colors() != ERR;
}

attr_t dim_attribute() {
    // The library sends every attribute through the description's combined sequence when it has
    // one, and that may leave dim out (its fifth parameter) though dim exists on its own.
    const std::string combined = string_capability("sgr");
    const bool dim = combined.empty() ? !string_capability("dim").empty() : combined.find("%p5") != std::string::npos;
    if (dim) return A_DIM;
    return string_capability("sitm").empty() ? A_NORMAL : A_ITALIC;
}

}  // namespace vw
