// The window of a list drawn above the detail of its current entry (the Calls and Agents screens):
// the list keeps its length as the selection moves, taking the rows that the longest detail near
// the current entry leaves, and keeps the current entry about its middle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vw {

// How many rows a list gets above a detail of `detail_lines` on a body of `height` rows, with the
// list's heading and the rule between the two: what the detail leaves, but at least `least`.
std::size_t rows_above_detail(std::uint16_t height, std::size_t least, std::size_t detail_lines);

// The first position of a window of `rows` over `count` entries that keeps `current` in view,
// about its middle.
std::size_t window_start(std::size_t count, std::size_t rows, std::size_t current);

// The entries the list shows, [start, end).
struct ListWindow {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The window over `count` entries around `current`: `detail_lines(i)` is the length of entry i's
// detail, and `rows_for(detail)` how many rows the list gets above the longest of them. Only the
// entries a window could reach are asked about: a frame never walks them all.
ListWindow list_window(std::size_t count, std::size_t current, std::uint16_t height,
                       const std::function<std::size_t(std::size_t)>& detail_lines,
                       const std::function<std::size_t(std::size_t)>& rows_for);

}  // namespace vw
