// The bar of one Timeline row, cell by cell: where the call or run was in flight over the window's
// columns, its attempts or steps as segments, eighth blocks at its ends so that the shortest call
// still shows, and its state at the end (the spinner while in flight, the failure colour).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/timeline_rows.hpp"
#include "app/timeline_window.hpp"
#include "kit/palette.hpp"

namespace vw {

// What a stretch of a bar stands for, each drawn its own way (timeline_piece_look).
enum class BarPiece : std::uint8_t {
    None,      // not in flight in this cell
    Waiting,   // in flight outside any attempt or step: between attempts, or the one being made
    Accepted,  // an accepted attempt
    Rejected,  // a rejected attempt
    Model,     // a run's model round
    Tool,      // a run's tool step
    Denied,    // a step the agent was denied
    Cached,    // a call answered from the cache, at its time
};

struct BarCell {
    std::string_view glyph = " ";
    Tone tone = Tone::Plain;
    BarPiece piece = BarPiece::None;

    bool operator==(const BarCell&) const = default;
};

// The glyph of a whole cell of a piece, and its tone.
BarCell timeline_piece_look(BarPiece piece);

// The cells of `row` over the columns of `map`, blank where it was not in flight; an open row runs
// to `now`, its last cell the spinner of `tick`.
std::vector<BarCell> bar_cells(const TimelineRow& row, const ColumnMap& map, double now, std::uint64_t tick);

}  // namespace vw
