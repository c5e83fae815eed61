// Pausing the display: new events wait in the held list until the user resumes.
#pragma once

#include "app/app.hpp"
#include "app/status.hpp"

namespace vw {

// Pauses with its footer message, or resumes: applies every held event in arrival order, empties
// the held list and says "Resumed.".
void toggle_pause(App& app, MonoTime now);

}  // namespace vw
