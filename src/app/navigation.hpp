// Where the user is on the dashboard and how they move: the screens with tabs, the dialog over
// the screen, opening a row and the way back from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/row_key.hpp"
#include "app/screen.hpp"
#include "source/event_source.hpp"

namespace vw {

struct App;

// The dialog drawn over the dashboard's screen, if any.
enum class Overlay : std::uint8_t { None, Help, QuitDialog };

// One step of the dashboard's way back: the view that was left when a row was opened.
struct BackEntry {
    RowKey opened;                               // selected again on the way back
    std::optional<std::string> function_filter;  // as it was before the opening
    bool failures_only = false;                  // as it was before the opening
    Screen screen = Screen::Overview;            // the screen the row was opened from

    bool operator==(const BackEntry&) const = default;
};

// The screens with tabs, in tab order: Overview, Agents, Calls, Summary, Output only for a launched
// program, and Timeline.
std::span<const Screen> visible_screens(SourceKind kind);

// Moves by `delta` tabs (-1 or +1) from the current screen's tab (the first tab when the current
// screen has none), wrapping around at both ends.
void step_screen(App& app, int delta);

// Shows `screen`. Changing the screen empties the back stack and cancels an open search prompt;
// filters, selections and the focus below a list stay.
void go_to_screen(App& app, Screen screen);

// Opens a row: remembers the view on the back stack, turns failures only off and shows the row's
// screen with the row selected (a run on Agents, a call on Calls) or filtered (a function's calls).
void open(App& app, const RowKey& key);

// Esc and Backspace: on Agents, closes the open step, else takes the focus out of the steps; on
// Calls, closes the open call; else undoes the last opening, else drops the function filter (with
// failures only), else failures only, else the search, else the selection, else returns to the
// Overview.
void go_back(App& app);

// Enter on the Agents screen takes the focus into the current run's steps, the cursor on its
// newest step, and then opens the step under the cursor; on the Calls screen it opens the current
// call in full. The focused run or call becomes the selection, so that new arrivals do not change
// what is shown. Nothing on an empty list or a run without steps.
void go_inside(App& app);

// Back to the lists: no step cursor, no open step or call.
void leave_focus(App& app);

}  // namespace vw
