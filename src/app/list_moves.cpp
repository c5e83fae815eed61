/*
 * Turns a request to go up or down by n into a new selection or scroll offset. List moves find the
 * selection's position, let moved step it and store the key or index found there; scroll moves
 * work on line offsets alone. The report move joins the two, passing on to the scroll what the
 * selection could not use. Distances are compared before they are added or subtracted, so a huge n
 * stops at an end instead of wrapping round.
 */
#include "app/list_moves.hpp"

#include <algorithm>
#include <cstdint>

#include "app/selection_lists.hpp"

namespace vw {

namespace {

template <typename Record>
void move_keyed(ListState<std::string>& list, const std::vector<const Record*>& records, bool up, std::uint64_t n) {
    // The key is looked up afresh on each move, so n counts from where the item stands now.
    // Without a position the selection is cleared and moved, which needs at least one item, is not
    // called.
    const auto at = current_position(records, list.selected);
    if (!at) {
        list.selected.reset();
        return;
    }
    list.selected = records[moved(*at, records.size(), up, n)]->key;
}

// The selection's position among `rows`; none when it is not one of them.
std::optional<std::size_t> selected_row(const ListState<RowKey>& list, const std::vector<ViewRow>& rows) {
    if (!list.selected) return std::nullopt;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].key == *list.selected) return i;
    }
    return std::nullopt;
}

}  // namespace

std::size_t moved(std::size_t at, std::size_t count, bool up, std::uint64_t n) {
    if (up) return n >= at ? 0 : static_cast<std::size_t>(at - n);
    // This would wrap for a count of 0, so callers deal with empty lists first. With 10 items, 7
    // down 5 has only 2 left to go and lands on 9.
    const std::size_t last = count - 1;
    return n >= last - at ? last : static_cast<std::size_t>(at + n);
}

std::size_t scrolled(std::size_t at, bool up, std::uint64_t n, std::size_t limit) {
    // Clamping first keeps `limit - at` below from wrapping.
    at = std::min(at, limit);
    if (up) return n >= at ? 0 : at - static_cast<std::size_t>(n);
    return n >= limit - at ? limit : at + static_cast<std::size_t>(n);
}

void move_in_list(ListState<std::string>& list, const std::vector<const CallRecord*>& calls, bool up, std::uint64_t n) {
    move_keyed(list, calls, up, n);
}

void move_in_list(ListState<std::string>& list, const std::vector<const AgentRun*>& runs, bool up, std::uint64_t n) {
    move_keyed(list, runs, up, n);
}

void move_in_steps(ListState<std::size_t>& steps, std::size_t count, bool up, std::uint64_t n) {
    if (count == 0) return;
    // No cursor counts as step 0, and a stale one is pulled in before the move: 9 in a run of 5
    // steps becomes 4, and one up gives 3.
    const std::size_t at = std::min(steps.selected.value_or(0), count - 1);
    steps.selected = moved(at, count, up, n);
}

void move_over_rows(ListState<RowKey>& list, const std::vector<ViewRow>& rows, bool up, std::uint64_t n) {
    if (rows.empty()) return;
    const std::optional<std::size_t> at = selected_row(list, rows);
    // Without a listed selection the move only picks an end row; n is not used.
    const std::size_t next = at ? moved(*at, rows.size(), up, n) : (up ? rows.size() - 1 : 0);
    list.selected = rows[next].key;
}

void move_over_report(ListState<RowKey>& list, const FrameView& view, bool up, std::uint64_t n) {
    const std::vector<ViewRow>& rows = view.rows;
    const std::size_t height = view.body_rows;
    const std::size_t limit = view.scroll_limit;
    std::size_t top = std::min(list.scroll, limit);
    if (rows.empty()) {
        list.scroll = scrolled(top, up, n, limit);
        return;
    }

    const std::optional<std::size_t> at = selected_row(list, rows);
    std::size_t next = 0;
    std::uint64_t beyond = 0;  // the lines the move goes past the first or last row
    const std::size_t last = rows.size() - 1;
    if (!at) {
        next = up ? last : 0;
    } else if (up) {
        next = moved(*at, rows.size(), true, n);
        beyond = n > *at ? n - *at : 0;
    } else {
        next = moved(*at, rows.size(), false, n);
        // From row 7 of 10, 5 down uses 2 to reach the last row and leaves 3 lines to scroll.
        beyond = n > last - *at ? n - (last - *at) : 0;
    }
    list.selected = rows[next].key;
    const std::size_t line = rows[next].line;
    if (line < top) top = line;
    if (height > 0 && line >= top + height) top = line - height + 1;
    // This follows the adjustments for the selected row, which could otherwise pull the view back
    // and undo the extra scroll.
    if (beyond > 0) top = scrolled(top, up, beyond, limit);
    list.scroll = std::min(top, limit);
}

void scroll_within(std::size_t& scroll, bool up, std::uint64_t n, std::optional<std::size_t> limit) {
    if (limit) {
        scroll = scrolled(scroll, up, n, *limit);
    } else if (up) {
        scroll = n >= scroll ? 0 : scroll - static_cast<std::size_t>(n);
    } else {
        scroll = n > SIZE_MAX - scroll ? SIZE_MAX : scroll + static_cast<std::size_t>(n);
    }
}

void scroll_back(ScrollState& output, bool up, std::uint64_t n, std::optional<std::size_t> limit) {
    std::size_t& at = output.scroll;
    // The offset may stand at its largest value, so it is first taken down to the limit: with a
    // limit of 40, one line on then gives 39. Going up is not clamped again afterwards.
    if (limit) at = std::min(at, *limit);
    if (up) {
        at = n > SIZE_MAX - at ? SIZE_MAX : at + static_cast<std::size_t>(n);
    } else {
        at = n >= at ? 0 : at - static_cast<std::size_t>(n);
    }
}

}  // namespace vw
