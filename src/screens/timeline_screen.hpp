// The Timeline screen: every listed call and agent run as a bar on a time axis, in start order,
// under the calls and runs in flight per column; the window follows the clock, or stands where zoom
// and pan put it.
#pragma once

#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"
#include "app/frame_view.hpp"

namespace vw {

// The body for `width` x `height`; `laid_out` gets the window and the rows it shows.
Body draw_timeline(const App& app, std::uint16_t width, std::uint16_t height, TimelineFrame& laid_out);

// The cells the labels of the rows take on a screen `width` wide, for rows whose labels want
// `want` cells: never fewer than the lane's and the axis's own labels take.
std::uint16_t timeline_label_cells(std::uint16_t width, std::size_t want);

}  // namespace vw
