// Plain mode: one line of text for each event worth telling, as the events arrive, and the run
// report at the end, without touching the terminal. The lines' words are summary/words.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "state/event.hpp"
#include "state/watch_state.hpp"
#include "summary/words.hpp"
#include "sys/error.hpp"

namespace vw {

// One step of the loop for each event: applies it to `state`, then appends its plain line to
// `out` (false, with nothing appended, for the events that print nothing), so that one buffer
// serves from line to line. With a `drain`, a line showing a long text goes out in pieces.
bool apply_plain_line(std::string& out, Event&& event, WatchState& state, const LineDrain& drain = {});

// The plain loop over the App's source until the source ends (never for an events file or an
// agents directory), then the run report on standard error. Returns the exit status: that of the
// source, or 128 + N when stop signal N ended the run (no report then), or 128 + SIGPIPE when the
// reader of the plain lines went away; a failed write of the lines says "can't write the output"
// and gives 2 (a launched program's status for a launched program). A launched program still
// running when the run ends early is stopped and awaited first. A replay whose recording changed
// while it was played ends the run with that error, without the report.
Result<std::uint32_t> run_plain(App& app);

}  // namespace vw
