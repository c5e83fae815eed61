// The Calls screen of the dashboard: the calls newest first, through the function filter and the
// failures-only flag, and the current call in detail below the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"

namespace vw {

Body draw_calls(const App& app, std::uint16_t width, std::uint16_t height);

// How many calls the list shows on a body of `height` rows (3 to 14).
std::size_t calls_list_rows(std::uint16_t height);

// The first position of the list window that keeps `current` in view.
std::size_t calls_window_start(std::size_t count, std::size_t rows, std::size_t current);

}  // namespace vw
