// The Calls screen of the dashboard: the calls newest first, through the function filter and the
// failures-only flag, and the current call in detail below the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/action.hpp"
#include "app/app.hpp"

namespace vw {

Body draw_calls(const App& app, std::uint16_t width, std::uint16_t height);

// How many calls the list shows at least on a body of `height` rows (3 to 14).
std::size_t calls_list_rows(std::uint16_t height);
// How many it shows when a detail of `detail_lines` is to stand below it: what the detail leaves,
// but at least the rows above.
std::size_t calls_list_rows(std::uint16_t height, std::size_t detail_lines);

// The lines the call's detail below the list takes.
std::size_t call_detail_lines(const CallRecord& call);

}  // namespace vw
