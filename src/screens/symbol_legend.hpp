// What the screens' symbols and colours mean, as the help's second part names them.
#pragma once

#include <string>
#include <vector>

#include "kit/palette.hpp"

namespace vw {

struct LegendEntry {
    std::string shown;  // the symbol, or the colour's name, as the help shows it
    Tone tone;          // the tone the screens draw it in
    std::string what;
};

// The symbols of the screens, each in the tone it is drawn in; where a text names a colour, it
// is `palette`'s.
std::vector<LegendEntry> symbol_legend(Palette palette);

// The tones that carry a meaning, each named by its colour in `palette` and written in it.
std::vector<LegendEntry> colour_legend(Palette palette);

}  // namespace vw
