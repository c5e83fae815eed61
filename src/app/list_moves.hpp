// The moves every list and scrolled view of the dashboard shares, over their states
// (list_state.hpp): a selection moved within a list, a scroll moved within its limit, both stopping
// at the ends. Lists laid out by the screen are moved over what the last frame laid out (FrameView).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/frame_view.hpp"
#include "app/list_state.hpp"
#include "app/row_key.hpp"
#include "state/watch_state.hpp"

namespace vw {

// From position `at` of a list of `count` items (count >= 1, at < count), n up or down.
std::size_t moved(std::size_t at, std::size_t count, bool up, std::uint64_t n);

// A scroll offset moved by n lines within 0 to `limit`; an offset beyond it counts as the limit.
std::size_t scrolled(std::size_t at, bool up, std::uint64_t n, std::size_t limit);

// The selected call or run moved by n within the listed ones (from the first when the selection is
// not listed); none on an empty list.
void move_in_list(ListState<std::string>& list, const std::vector<const CallRecord*>& calls, bool up, std::uint64_t n);
void move_in_list(ListState<std::string>& list, const std::vector<const AgentRun*>& runs, bool up, std::uint64_t n);

// Where a move to the next flagged item of a list lands (a failed or retried call, a failed run).
struct FlaggedMove {
    std::size_t at = 0;
    bool wrapped = false;  // it went on past the list's end (back: its start) to find it
};

// The next item after position `from` for which `flagged` holds, going on from the end to the
// start; with `back`, the previous one, going on from the start to the end. Without `from` the
// search starts before the first item (back: after the last). The item at `from` itself is found
// last, as a wrap, when it is the only one flagged. None when no item is flagged.
template <typename Item, typename Flagged>
std::optional<FlaggedMove> next_flagged(std::span<const Item> items, std::optional<std::size_t> from, bool back,
                                        Flagged flagged) {
    const std::size_t count = items.size();
    if (count == 0) return std::nullopt;
    // One step at a time from the start point, the wrap noted once it is crossed. Without a start
    // the first step crosses the end to begin at the other one, which is no wrap.
    std::size_t at = from ? std::min(*from, count - 1) : (back ? 0 : count - 1);
    bool crossed = false;
    for (std::size_t step = 0; step < count; ++step) {
        const bool at_end = back ? at == 0 : at == count - 1;
        if (at_end) {
            at = back ? count - 1 : 0;
            crossed = from.has_value();
        } else {
            at = back ? at - 1 : at + 1;
        }
        if (flagged(items[at])) return FlaggedMove{at, crossed};
    }
    return std::nullopt;
}

// The cursor over a run's `count` steps moved by n (from the last step when it stands past it);
// nothing without steps.
void move_in_steps(ListState<std::size_t>& steps, std::size_t count, bool up, std::uint64_t n);

// The selected row moved by n over the rows a frame laid out, in their order; a selection not
// among them starts from the last row going up and the first going down.
void move_over_rows(ListState<RowKey>& list, const std::vector<ViewRow>& rows, bool up, std::uint64_t n);

// The same over a report's rows (view.rows, every row of it and not only those drawn), the list
// scrolling by its first line shown to keep the selection in view on the frame's body rows; a move
// on past the first or the last row scrolls on to the report's first or last line, within
// view.scroll_limit. A report without rows only scrolls.
void move_over_report(ListState<RowKey>& list, const FrameView& view, bool up, std::uint64_t n);

// The lines of a view scrolled by n within `limit`: the limit the last frame drew the view with.
// Without one (that frame showed another view: a key read with the one that opened this) the move
// goes as far as asked and the drawing holds the view at its end.
void scroll_within(std::size_t& scroll, bool up, std::uint64_t n, std::optional<std::size_t> limit);

// The output's scroll, counted up from its newest line, moved n lines back (up) or on. From the
// oldest line the last frame showed (`limit`, when that frame showed the output): Home leaves the
// scroll at its largest value, so that it stays on the oldest line whatever arrives.
void scroll_back(ScrollState& output, bool up, std::uint64_t n, std::optional<std::size_t> limit);

}  // namespace vw
