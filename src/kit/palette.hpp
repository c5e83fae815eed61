// The dashboard's palette: tones and the fixed element styles, in colour and in no-colour mode.
#pragma once

#include <cstdint>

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

Style tone_style(Tone tone, bool no_color);
Style look_style(Look look, bool no_color);

// The same, with the run's no-colour answer.
Style tone_style(Tone tone);
Style look_style(Look look);

}  // namespace vw
