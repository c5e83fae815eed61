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

// The message for one event, its untrusted texts cleaned one by one, computed after the event
// has been applied to `state`; absent for the events that print nothing. `function_before` is the
// function name the event's call had before the event was applied: a CallEnd can compact its own
// call out of the state, and the name must not be lost with it.
std::optional<std::string> plain_message(const Event& event, const WatchState& state,
                                         std::optional<std::string_view> function_before = std::nullopt);

// "{hh}:{mm}:{ss}  {message}", the event's UTC time of day.
std::optional<std::string> plain_line(const Event& event, const WatchState& state,
                                      std::optional<std::string_view> function_before = std::nullopt);

// One step of the loop for each event: applies it to `state`, then gives its plain line (absent
// for the events that print nothing).
std::optional<std::string> apply_plain(Event&& event, WatchState& state);

// The plain loop over the App's source until the source ends (never for an events file or an
// agents directory), then the run report on standard error. Returns the exit status: that of the
// source, or 128 + N when stop signal N ended the run (no report then), or 128 + SIGPIPE when the
// reader of the plain lines went away; a failed write of the lines says "can't write the output"
// and gives 2 (a launched program's status for a launched program). A launched program still
// running when the run ends early is stopped and awaited first.
std::uint32_t run_plain(App& app);

}  // namespace vw
