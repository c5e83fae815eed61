// What the terminal's background is, light or dark, from its answer to the colour query or from
// the COLORFGBG variable some terminals set: the palette is chosen by it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vw {

enum class Background : uint8_t { Unknown, Dark, Light };

// From the payload of the terminal's answer to OSC 11 (what follows "11;", e.g.
// "rgb:ffff/ffff/dddd"). Unknown when it is not a colour this reads.
Background background_from_reply(std::string_view payload);

// From a COLORFGBG value, "fg;bg" or "fg;default;bg" with basic colour numbers: the last field
// is the background. Unknown when it is missing or not a number.
Background background_from_colorfgbg(std::string_view value);

}  // namespace vw
