// The dashboard's answer to the user: keys, mouse clicks and wheel turns, buttons, opening a row,
// going back and moving the selection. Pure over the App; `now` (monotonic) stamps status messages.
#pragma once

#include <cstdint>
#include <limits>

#include "app/app.hpp"
#include "app/status.hpp"
#include "app/action.hpp"
#include "kit/input.hpp"
#include "app/row_key.hpp"

namespace vw {

// The n of a move "as far as possible" (Home, End).
inline constexpr std::uint64_t move_all = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Rows the wheel moves per notch: on the Output screen, and on the others.
inline constexpr std::uint64_t wheel_output_lines = 3;
inline constexpr std::uint64_t wheel_rows = 1;

// A key press or repeat; a release does nothing. Ctrl+C first, whatever is open; otherwise the
// open dialog's keys, or the screen's keys with no dialog. Other modifiers are not looked at.
void handle_key(App& app, const KeyEvent& key, MonoTime now);

// Left-button presses on the last frame's targets (the last target hit wins) and wheel turns;
// every other mouse event is ignored.
void handle_mouse(App& app, const MouseEvent& mouse, MonoTime now);

// What a button does (clicked, or by its key).
void press(App& app, ButtonId button, MonoTime now);

// Opens a row: remembers the view on the back stack, turns failures only off and shows the row's
// screen with the row selected (a run on Agents, a call on Calls) or filtered (a function's calls).
void open(App& app, const RowKey& key);

// Esc and Backspace: undoes the last opening, else drops the function filter (with failures
// only), else failures only, else the selection, else returns to the Overview.
void go_back(App& app);

// Moves the current screen's selection up or down by n rows (n >= 1; move_all for as far as
// possible), or scrolls the Output screen by n lines.
void move_selection(App& app, bool up, std::uint64_t n);

}  // namespace vw
