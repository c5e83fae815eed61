// Which screens have tabs, and moving between screens: by tab steps or straight to one.
#pragma once

#include <span>

#include "app/app.hpp"
#include "source/event_source.hpp"
#include "app/screen.hpp"

namespace vw {

// The screens with tabs, in tab order: Overview, Agents, Calls, Summary, and Output only for a
// launched program.
std::span<const Screen> visible_screens(SourceKind kind);

// Moves by `delta` tabs (-1 or +1) from the current screen's tab (the first tab when the current
// screen has none), wrapping around at both ends.
void step_screen(App& app, int delta);

// Shows `screen`. Changing the screen empties the back stack; filters and selections stay.
void go_to_screen(App& app, Screen screen);

}  // namespace vw
