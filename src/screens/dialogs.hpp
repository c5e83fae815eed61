// The help overlay and the quit dialog: a bordered box centred over the finished frame, whose
// rows and buttons are then the only things that can be clicked.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/grid.hpp"
#include "kit/line.hpp"
#include "kit/no_color.hpp"

namespace vw {

struct DialogButton {
    std::string_view label;
    ButtonId id;
};

struct Dialog {
    std::string_view title;
    std::vector<Line> content;
    std::vector<DialogButton> buttons;
};

// The help dialog, its keys drawn from the key table; its line about selecting text shows only
// while the mouse is captured, its part about colours only when `palette` has colours (their
// names as that palette shows them).
Dialog help_dialog(bool mouse, Palette palette = run_palette());
Dialog quit_dialog();

// The dialog's place in a frame of `width` × `height` cells (frame coordinates).
Rect dialog_rect(const Dialog& dialog, std::uint16_t width, std::uint16_t height);

// Draws `dialog` centred over the frame at `area` of `grid` and replaces `targets` with one
// Inside target per dialog row, top to bottom, then the buttons in order (grid coordinates).
// Content taller than the dialog shows from line `scroll` on (held to the last place where it
// still fills the dialog), its last row then telling how much more there is; returns that last
// place, the dialog's scroll limit (0 when everything shows).
std::size_t draw_dialog(Dialog dialog, Grid& grid, Rect area, std::vector<ClickTarget>& targets,
                        std::size_t scroll = 0);

}  // namespace vw
