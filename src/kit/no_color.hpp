// The no-colour answer: whether the dashboard shows attributes instead of colours. Fixed once
// for the whole run; the only global state of the drawing kit.
#pragma once

namespace vw {

// True when a NO_COLOR value asks for no colour: present and not empty.
bool no_color_requested(const char* env_value);

// Fixes the answer for the rest of the run. Only the first fixing counts (by this call or by
// the first no_color() read); returns whether this call fixed it.
bool set_no_color(bool no_color);

// The answer. If nothing fixed it yet, it is fixed now to colours. The entry fixes it from the
// NO_COLOR environment variable before anything is drawn; the kit reads no environment.
bool no_color();

}  // namespace vw
