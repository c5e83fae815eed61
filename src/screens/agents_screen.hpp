// The Agents screen of the dashboard: the agent runs in a table, and the selected run in detail
// (its steps, where its time went, changed files, refusals and result).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"

namespace vw {

Body draw_agents(const App& app, std::uint16_t width, std::uint16_t height);

// How many runs the table shows at least on a body of `height` rows (3 to 10).
std::size_t runs_table_rows(std::uint16_t height);
// How many it shows when a detail of `detail_lines` is to stand below it: what the detail leaves,
// but at least the rows above.
std::size_t runs_table_rows(std::uint16_t height, std::size_t detail_lines);

// The lines the run's detail below the table takes with every step shown.
std::size_t run_detail_lines(const AgentRun& run);

}  // namespace vw
