// The screen dump: the dashboard's pictures drawn off-screen and printed as plain text, with no
// terminal involved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "source/event_source.hpp"

namespace vw {

// The largest grid side a dump draws; larger requests are drawn at this size.
inline constexpr std::uint16_t max_dump_side = 1000;

// One frame for the App as it stands, drawn into a fresh grid of `columns` × `rows` (each capped
// at max_dump_side), as text: rows joined by line feeds, none after the last, trailing spaces
// kept; the second half of a wide character adds nothing. The frame's click targets are dropped.
std::string render_text(const App& app, std::uint16_t columns, std::uint16_t rows);

// The whole dump as text: a replay is set to stop at `at` seconds after its first event (or to
// play everything when `at` is absent), one tick takes in the events, then the Overview, Agents,
// Calls and Summary pictures each followed by a blank line, and the Overview under the help
// dialog followed by one line feed; with `only`, that screen's picture alone, followed by one line
// feed. Leaves the App on that last picture's screen and overlay.
std::string dump_screens(App& app, std::uint16_t columns, std::uint16_t rows, std::optional<double> at,
                         const PollTime& now, std::optional<Screen> only = std::nullopt);

}  // namespace vw
