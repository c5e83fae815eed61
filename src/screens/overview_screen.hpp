// The Overview screen of the dashboard: calls in flight, the function table, agent runs, the
// activity line and the events feed, with the row targets that select and open them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/action.hpp"
#include "app/app.hpp"
#include "state/watch_state.hpp"

namespace vw {

Body draw_overview(const App& app, std::uint16_t width, std::uint16_t height);

// At most this many rows of each section (the function table more on a tall body).
inline constexpr std::size_t overview_in_flight_rows = 6;
inline constexpr std::size_t overview_function_rows = 8;
inline constexpr std::size_t overview_agent_rows = 3;

// The first function of the table's window of `rows`: 0 with no more functions than that or no
// selected one, else the window that puts the selected position half its rows down where it can.
std::size_t function_window_start(std::size_t count, std::optional<std::size_t> selected,
                                  std::size_t rows = overview_function_rows);

// Results per second for the `n` whole seconds ending with floor(now), oldest first; 0 for a
// second without an entry.
std::vector<double> activity_values(const WatchState& state, std::size_t n);

}  // namespace vw
