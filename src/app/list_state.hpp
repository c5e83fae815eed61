// How one list or scrolled view of the dashboard stands: the selected item, held by its key so that
// it stays on its item as items arrive, and the lines the view is scrolled by. The keys and the
// wheel move them only through list_moves, clicks and openings set them (navigation); the drawing
// clamps them to what there is to show.
#pragma once

#include <cstddef>
#include <optional>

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

}  // namespace vw
