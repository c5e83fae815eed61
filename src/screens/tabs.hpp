// The dashboard's tab row: a tab per visible screen on the left, the filter chips on the right.
#pragma once

#include <cstdint>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/line.hpp"

namespace vw {

// The row for a frame `width` cells wide, drawn on frame row `row`; its targets (tabs, then
// chips) are appended to `targets`.
Line tab_row(const App& app, std::uint16_t width, std::uint16_t row, std::vector<ClickTarget>& targets);

}  // namespace vw
