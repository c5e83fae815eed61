// How one list or scrolled view of the dashboard stands: the selected item, held by its key so that
// it stays on its item as items arrive, and the lines the view is scrolled by. The keys and the
// wheel move them only through list_moves, clicks and openings set them (navigation); the drawing
// clamps them to what there is to show.
#pragma once

#include <cstddef>
#include <optional>

#include "app/row_key.hpp"
#include "app/timeline_window.hpp"

namespace vw {

template <typename Key>
struct ListState {
    std::optional<Key> selected;  // none: the list's first item, or none marked where a list has no default
    bool open = false;            // the selected item is shown in full (a call, a step)
    std::size_t scroll = 0;       // lines scrolled by: the open item's, or the list's own

    bool operator==(const ListState&) const = default;
};

// A view that only scrolls (the help, the output).
struct ScrollState {
    std::size_t scroll = 0;

    bool operator==(const ScrollState&) const = default;
};

// The Timeline: its rows' selection (none: the newest row) with the first row shown, and its time
// window, which follows the clock until zoom or pan leave it standing at `window`.
struct TimelineState {
    ListState<RowKey> rows;
    bool follow = true;
    TimeWindow window;  // while not following

    bool operator==(const TimelineState&) const = default;
};

}  // namespace vw
