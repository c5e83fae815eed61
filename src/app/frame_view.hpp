// What the last frame drawn laid out, kept for the moves to read instead of working it out again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/navigation.hpp"
#include "app/row_key.hpp"
#include "app/screen.hpp"
#include "app/timeline_window.hpp"

namespace vw {

// One row the selection of the Overview or the Summary can stand on: its key, and the line of the
// screen's content it is on (the report's line on the Summary).
struct ViewRow {
    RowKey key;
    std::size_t line = 0;

    bool operator==(const ViewRow&) const = default;
};

// The views that scroll, as a frame tells which of them it drew.
enum class Scrolled : std::uint8_t { Nothing, Help, Call, Step, Summary, Output };

// What a frame of the Timeline laid out: its window over `columns` bar columns, and the rows it
// showed, [top, top + shown) of its list.
struct TimelineFrame {
    TimeWindow window;
    std::uint16_t columns = 0;
    std::size_t top = 0;
    std::size_t shown = 0;

    bool operator==(const TimelineFrame&) const = default;
};

// The screen and dialog the frame showed, the rows of its body, the view it drew that scrolls (the
// help, an open step or call, the Summary, the output) and how far that view can go before its
// last line stands at the foot, and on the Overview and the Summary the rows the selection moves
// through, in order, with the content's length in lines; on the Timeline, its window and rows. The dashboard loop keeps
// it with the frame's targets.
struct FrameView {
    Screen screen = Screen::Overview;
    Overlay overlay = Overlay::None;
    std::uint16_t body_rows = 0;
    Scrolled scrolled = Scrolled::Nothing;
    std::size_t scroll_limit = 0;
    std::vector<ViewRow> rows;
    std::size_t lines = 0;
    TimelineFrame timeline;

    bool operator==(const FrameView&) const = default;
};

}  // namespace vw
