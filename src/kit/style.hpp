// A cell style: optional xterm 256-colour foreground and background, and the attributes we use.
#pragma once

#include <cstdint>
#include <optional>

namespace vw {

// Attribute bits of a Style.
enum Attr : uint8_t {
    Bold = 1u << 0,
    Dim = 1u << 1,
    Reversed = 1u << 2,
    // Not drawn: marks a line style whose colours stay over those of the spans laid on it (the
    // selected row where the palette's tones would not all read on its background).
    FixedColours = 1u << 3,
};

struct Style {
    std::optional<uint8_t> fg;  // xterm 256-colour index; unset shows the terminal's default
    std::optional<uint8_t> bg;
    uint8_t attrs = 0;  // Attr bits

    bool has(Attr a) const { return (attrs & a) != 0; }

    // This style with `over` laid on top: colours set in `over` win, attributes add up. Over a
    // style whose colours are fixed, `over`'s colours and dim (which stands in for grey where
    // colours are few) are left out.
    Style patched(const Style& over) const {
        Style s = *this;
        if (has(Attr::FixedColours)) {
            s.attrs = static_cast<uint8_t>(s.attrs | (over.attrs & ~Attr::Dim));
            return s;
        }
        if (over.fg) s.fg = over.fg;
        if (over.bg) s.bg = over.bg;
        s.attrs = static_cast<uint8_t>(s.attrs | over.attrs);
        return s;
    }

    bool operator==(const Style&) const = default;
};

inline Style fg_style(uint8_t fg, uint8_t attrs = 0) { return Style{fg, std::nullopt, attrs}; }
inline Style attr_style(uint8_t attrs) { return Style{std::nullopt, std::nullopt, attrs}; }

}  // namespace vw
