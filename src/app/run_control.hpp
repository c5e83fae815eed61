// How a watch run goes on over time: the loop's intake step, pausing, the footer's status
// message, the end of the run and stop requests to a launched program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "source/program_run.hpp"

namespace vw {

// `now_wall` (seconds since the Unix epoch) and `now_monotonic` are read once by the caller's
// loop. One intake step: new events from the source, slice after slice while more are ready and
// `go_on` (when given) allows another, applied or held while paused (one slice then, and none
// once the held events are full); the first line of the source that was not an event becomes the
// status message, once; the first tick that finds the source ended records `ended_at` (the
// source's clock then, paused or not), and from then on the state's clock stays there; the first
// one that finds it ended with no held events carries out the dashboard's end of the run; an old
// status message is dropped. The state's clock is the source's (source_clock), and stands still
// while paused, so that what is shown is as of the pause. A backlog left for later ticks is noted
// in `catch_up`, for the header. Counts a change of the App when any of these happened. True
// when more is ready to be taken in at once.
bool tick(App& app, double now_wall, MonoTime now_monotonic, const std::function<bool()>& go_on = {}, Slice slice = {});

// A backlog at least this big, left over by a tick, shows its progress.
inline constexpr std::uint64_t catch_up_shown_from = std::uint64_t{4} << 20;

// How far a catch-up has come, in whole percent (0 to 100).
unsigned catch_up_percent(const App& app);

// How far a replay's recording has been scanned while it loads in the background, in whole
// percent (0 to 100); none for another source, or once the replay is loaded.
std::optional<unsigned> loading_percent(const EventSource& source);

// What the held events may take (event_bytes): once they reach it, a paused dashboard takes in
// nothing more until it is resumed. A file or a pipe keeps the rest for later; a launched
// program's exit is still noticed.
inline constexpr std::size_t held_events_bound = std::size_t{32} << 20;

// Whether the held events have reached held_events_bound.
bool held_events_full(const App& app);

// Pauses with its footer message, or resumes: applies every held event in arrival order, empties
// the held list and says "Resumed.".
void toggle_pause(App& app, MonoTime now);

// Sets the state's clock as a tick does, without taking anything in: the source's clock at
// `now_wall` (the last event time for a replay's that is not finite), or `ended_at` once the
// source has ended. For plain mode, and for the report of a run that ends paused.
void set_clock(App& app, double now_wall);

// How long a status message stays: it is dropped at the first turn at least this old.
inline constexpr std::chrono::seconds status_lifetime{5};

// Replaces any earlier message, stamped with `now` (the monotonic clock).
void set_status(App& app, std::string text, MonoTime now);

// Called at every turn of the dashboard loop: drops the message once it is status_lifetime old.
void tick_status(App& app, MonoTime now);

// Called once, when the loop first sees the source ended with no held events. Unless it is a
// replay that produced neither calls nor agent runs: shows the Summary screen (emptying the back
// stack when the screen changes), closes the quit dialog and says that the program has ended.
void end_of_run(App& app, MonoTime now);

// Whether the source is a launched program whose exit has not been seen yet.
bool program_running(const App& app);

// Counts one more stop request and asks the runner to stop the program: the first request
// interrupts it, later ones kill it. The count stays at its largest value rather than wrapping
// back to a gentle stop. A failure to signal is ignored: the exit shows at a later poll or not.
void request_stop(ProgramRun& run);

}  // namespace vw
