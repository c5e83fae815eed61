// The moves every list and scrolled view of the dashboard shares, over their states
// (list_state.hpp): a selection moved within a list, a scroll moved within its limit, both stopping
// at the ends. Lists laid out by the screen are moved over what the last frame laid out (FrameView).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
