// The dashboard's footer row: the status message or the screen's hint on the left, the buttons on
// the right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/line.hpp"

namespace vw {

// What the footer suggests on each screen when no status message is shown.
std::string_view screen_hint(Screen screen);

// A status message made to fit `room` cells by dropping its least needed words first: asides in
// parentheses, what follows the first colon of each sentence but the last, the closing full stop,
// then the sentences before the last; what still does not fit is left for the caller to cut.
std::string fitted_message(std::string_view message, std::size_t room);

// The row for a frame `width` cells wide, drawn on frame row `row`; one target per button (over
// its key and label) is appended to `targets`.
Line footer_row(const App& app, std::uint16_t width, std::uint16_t row, std::vector<ClickTarget>& targets);

}  // namespace vw
