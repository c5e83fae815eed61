// The dashboard's header row: the title, what is watched, the models and clock, and the status.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "kit/line.hpp"
#include "kit/palette.hpp"
#include "state/watch_state.hpp"

namespace vw {

// What the header says about the source: its status word and tone, and the detail (raw: fit
// cleans it). While paused the status is "paused, {held} waiting" in Warn, followed by
// ", reading stopped" once the held events have reached their bound.
struct SourceStatus {
    std::string status;
    Tone tone = Tone::Good;
    std::string detail;
};
SourceStatus source_status(const App& app);

// The distinct "backend/model" (or "backend") of the calls, sorted and joined with ", ", then
// three spaces; empty when no call names a backend. Cleaned for display.
std::string models_part(const WatchState& state);

// "{:02}:{:04.1}" of the elapsed event time for a launched program or an events file; the UTC time
// of day "{:02}:{:02}:{:02}" of the state's clock for an agents directory or a replay.
std::string clock_text(const App& app);

// The header row for a frame `width` cells wide.
Line header_line(const App& app, std::uint16_t width);

}  // namespace vw
