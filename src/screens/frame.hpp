// One frame of the dashboard: header, tabs and chips, the current screen's body, footer, and the
// open dialog on top, drawn into a cell grid; returns what can be clicked in it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/grid.hpp"

namespace vw {

// The smallest frame the dashboard is drawn in; a smaller one shows only too_small_notice.
inline constexpr std::uint16_t min_frame_width = 50;
inline constexpr std::uint16_t min_frame_height = 10;
inline constexpr std::string_view too_small_notice = "vorda watch needs a terminal at least 50×10.";

// Draws the frame for `app` as it stands over `area` of `grid` (clipped to the grid; every cell of
// it is redrawn) and returns its click targets in grid coordinates: the tab row's (tabs, then
// chips), the body's rows, the footer's buttons; with a dialog open, only the dialog's rows (as
// Inside) and then its buttons. Reads the App and changes nothing in it.
std::vector<ClickTarget> draw_frame(const App& app, Grid& grid, Rect area);

// The frame over the whole grid.
std::vector<ClickTarget> draw_frame(const App& app, Grid& grid);

// The same, also telling what the moves that scroll need of it (the App keeps it as its view).
std::vector<ClickTarget> draw_frame(const App& app, Grid& grid, FrameView& view);

}  // namespace vw
