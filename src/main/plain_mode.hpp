// Plain mode: one line of text for each event worth telling, as the events arrive, and the run
// report at the end, without touching the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"

namespace vw {

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// The time of day of an event time `t` (seconds since the Unix epoch) in a zone `utc_offset`
// seconds east of UTC: truncated to whole seconds (NaN counts as 0, huge values saturate), then
// taken modulo a day, negative times counting back from the end of the day.
TimeOfDay time_of_day(double t, std::int64_t utc_offset);

// The local zone's offset from UTC, in seconds, at time `t`; 0 when the system cannot tell.
std::int64_t local_utc_offset(double t);

// The message for one event, its untrusted texts cleaned one by one, computed after the event
// has been applied to `state`; absent for the events that print nothing. `function_before` is the
// function name the event's call had before the event was applied: a CallEnd can compact its own
// call out of the state, and the name must not be lost with it.
std::optional<std::string> plain_message(const Event& event, const WatchState& state,
                                         std::optional<std::string_view> function_before = std::nullopt);

// "{hh}:{mm}:{ss}  {message}", the time of day taken in a zone `utc_offset` seconds east of UTC.
std::optional<std::string> plain_line(const Event& event, const WatchState& state, std::int64_t utc_offset = 0,
                                      std::optional<std::string_view> function_before = std::nullopt);

// One step of the loop for each event: applies it to `state`, then gives its plain line in a zone
// `utc_offset` seconds east of UTC (absent for the events that print nothing).
std::optional<std::string> apply_plain(Event&& event, WatchState& state, std::int64_t utc_offset);

// The plain loop over the App's source until the source ends (never for an events file or an
// agents directory), then the run report on standard error. Returns the exit status: that of the
// source, or 128 + N when stop signal N ended the run (no report then), or 128 + SIGPIPE when the
// reader of the plain lines went away.
std::uint32_t run_plain(App& app);

}  // namespace vw
