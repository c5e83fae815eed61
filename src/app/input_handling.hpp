// The dashboard's answer to the user: keys (through the key table), mouse clicks and wheel turns,
// buttons and moving the selection. Pure over the App; `now` (monotonic) stamps status messages.
// handle_key and handle_mouse count a change of the App for every input they act on.
#pragma once

#include <cstdint>
#include <limits>

#include "app/action.hpp"
#include "app/app.hpp"
#include "kit/input_events.hpp"

namespace vw {

// The n of a move "as far as possible" (Home, End).
inline constexpr std::uint64_t move_all = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Rows or lines PgUp and PgDn move.
inline constexpr std::uint64_t page_rows = 10;

// Rows the wheel moves per notch: on the Output screen, and on the others.
inline constexpr std::uint64_t wheel_output_lines = 3;
inline constexpr std::uint64_t wheel_rows = 1;

// A key press or repeat does what the key table binds it to; a release does nothing.
void handle_key(App& app, const KeyEvent& key, MonoTime now);

// Left-button presses on the last frame's targets (the last target hit wins) and wheel turns;
// every other mouse event is ignored.
void handle_mouse(App& app, const MouseEvent& mouse, MonoTime now);

// What a button does (clicked, or by its key).
void press(App& app, ButtonId button, MonoTime now);

// Moves the current screen's selection up or down by n rows (n >= 1; move_all for as far as
// possible), or scrolls the Output screen by n lines.
void move_selection(App& app, bool up, std::uint64_t n);

}  // namespace vw
