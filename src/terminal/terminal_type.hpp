// Whether the terminal type can show the dashboard: a description the terminal library finds,
// with cursor addressing. Asked before a display is chosen, so that a terminal without one (TERM
// unset, unknown, or dumb) gets plain lines rather than a blank screen or a failed start.
#pragma once

#include <optional>
#include <string>

namespace vw {

// The note for standard error that says why the dashboard can't be shown on a terminal of type
// `term` (null: TERM is not set), one line ending in a newline; none when it can.
std::optional<std::string> dashboard_unusable_note(const char* term);

}  // namespace vw
