// One clickable region of a drawn frame: what a click there does (an action of the caller's own
// type) over a run of cells on one row.
#pragma once

#include <cstdint>

namespace vw {

template <typename Action>
struct BasicClickTarget {
    Action action;
    uint16_t row = 0;           // from the frame's top
    uint16_t first_column = 0;  // from the frame's left edge
    uint16_t end_column = 0;    // one past the last cell

    bool contains(uint16_t column, uint16_t at_row) const {
        return at_row == row && first_column <= column && column < end_column;
    }
    bool operator==(const BasicClickTarget&) const = default;
};

}  // namespace vw
