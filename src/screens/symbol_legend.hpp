// What the screens' symbols and colours mean, as the help's second part names them.
#pragma once

#include <span>
#include <string_view>

#include "kit/palette.hpp"

namespace vw {

struct LegendEntry {
    std::string_view shown;  // the symbol, or the colour's name, as the help shows it
    Tone tone;               // the tone the screens draw it in
    std::string_view what;
};

// The symbols of the screens, each in the tone it is drawn in.
std::span<const LegendEntry> symbol_legend();

// The tones that carry a meaning, named by their colour and written in it.
std::span<const LegendEntry> colour_legend();

}  // namespace vw
