// The dashboard's footer row: the status message or the screen's hint on the left, the buttons on
// the right.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/line.hpp"

namespace vw {

// What the footer suggests on each screen when no status message is shown.
std::string_view screen_hint(Screen screen);

// The row for a frame `width` cells wide, drawn on frame row `row`; one target per button (over
// its key and label) is appended to `targets`.
Line footer_row(const App& app, std::uint16_t width, std::uint16_t row, std::vector<ClickTarget>& targets);

}  // namespace vw
