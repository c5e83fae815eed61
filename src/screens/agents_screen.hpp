// The Agents screen of the dashboard: the agent runs in a table, and the selected run in detail
// (its steps, where its time went, changed files, refusals and result).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"

namespace vw {

Body draw_agents(const App& app, std::uint16_t width, std::uint16_t height);

// How many runs the table shows on a body of `height` rows (3 to 10).
std::size_t runs_table_rows(std::uint16_t height);

// The first index of the table window that keeps `selected` in view.
std::size_t runs_window_start(std::size_t count, std::size_t rows, std::size_t selected);

}  // namespace vw
