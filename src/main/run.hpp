// The run driver: one whole watch run for a checked RunConfig, from making the source to the exit
// status that the chosen display yields.
#pragma once

#include <cstdint>
#include <functional>

#include "main/run_config.hpp"
#include "source/event_source.hpp"
#include "sys/error.hpp"

namespace vw {

// The displays a run can take.
enum class Display : std::uint8_t { Plain, ScreenDump, Dashboard };

// The display for a run: the screen dump with --dump-screens, plain mode with --plain or when
// standard output is not a terminal, otherwise the dashboard.
Display choose_display(const RunConfig& config, bool stdout_is_terminal);

// Makes the run's source from the one mode that is set. `inherit_streams`: a launched program
// shares vorda-watch's standard streams (plain mode) instead of having its output captured. For a
// missing agents directory the "doesn't exist yet" note goes to standard error. Errors: those of
// starting the program and of loading a replay. A replay of a named pipe asks `stop_requested`
// while it waits for data, and gives up when it says so. With `load_in_background`, a replay's
// recording is only opened here (its opening errors come at once) and scanned in the background;
// errors found by the scan end the run later (source_error).
Result<EventSource> make_source(const RunConfig& config, bool inherit_streams,
                                const std::function<bool()>& stop_requested = {}, bool load_in_background = false);

// The whole run: the exit status of the display, or the error that ended it before the display
// started (or, a replay's recording scanned while the dashboard showed, the scan's error). The
// source is released (a temporary events file deleted) before this returns.
Result<std::uint32_t> watch(const RunConfig& config);

// watch(), with an error reported as one line on standard error and turned into status 2.
int run(const RunConfig& config);

}  // namespace vw
