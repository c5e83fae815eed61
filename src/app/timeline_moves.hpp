// What the keys and the wheel do on the Timeline: the selection moves over its rows (the window
// going to a row whose start it does not show), zoom and pan move the window (the selection kept on
// a row the window shows), and End, on the newest row, follows the clock again. Moves read what the
// last frame laid out (FrameView): with none drawn, zoom and pan do nothing.
#pragma once

#include <cstdint>

#include "app/app.hpp"
#include "app/timeline_rows.hpp"

namespace vw {

// The Timeline's rows as the App's filters and search give them, kept in the App's cache.
const TimelineRows& timeline_rows(const App& app);
// Every listed call and run, whatever the filters: what the lane and the longest gap count.
const TimelineRows& all_timeline_rows(const App& app);

// The window a Timeline of `columns` bar columns shows now: the clock's while following.
TimeWindow timeline_window(const App& app, std::uint16_t columns);

// The selection n rows up or down (from the newest row when none is selected).
void move_on_timeline(App& app, bool up, std::uint64_t n);

// Selects the row at `position` of timeline_rows(app), the list scrolled and the window brought to
// it as a move does.
void select_timeline_row(App& app, std::size_t position);

// End: on the newest row already, back to following the clock; else the selection to the newest row.
void timeline_end(App& app);

// Zoom in or out around the current row's start (around the window's middle without rows).
void zoom_timeline(App& app, bool in);

// Pan a quarter of the window to later or earlier times; following stops.
void pan_timeline(App& app, bool later);

}  // namespace vw
