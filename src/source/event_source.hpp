// The source of a run's events, of one of four kinds (a launched program, an events file, an
// agents directory, a replay), and what every display asks of it: new events with their clock,
// whether it has ended, and the closing text and exit status that depend on its kind.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "source/agents_follower.hpp"
#include "source/file_follower.hpp"
#include "source/program_run.hpp"
#include "source/replay.hpp"
#include "state/event.hpp"
#include "state/event_decoder.hpp"
#include "state/skipped_lines.hpp"

namespace vw {

// The kinds, in the order of EventSource::Kinds.
enum class SourceKind : std::uint8_t { ProgramRun, EventsFile, AgentsDir, Replay };

// `--events FILE`: a follower on a file that another process appends event lines to.
struct EventsFile {
    std::string path;  // as given, for display
    FileFollower follower;
    EventDecoder decoder;
    std::vector<std::uint64_t> line_numbers;  // of the last poll's lines, reused
    SkippedLines skipped;

    explicit EventsFile(std::string file) : path(file), follower(file), skipped(std::move(file)) {}
};

struct EventSource {
    using Kinds = std::variant<ProgramRun, EventsFile, AgentsFollower, Replay>;
    Kinds kinds;

    explicit EventSource(Kinds k) : kinds(std::move(k)) {}

    SourceKind kind() const { return static_cast<SourceKind>(kinds.index()); }

    // The source as one kind, or null when it is another.
    ProgramRun* program() { return std::get_if<ProgramRun>(&kinds); }
    const ProgramRun* program() const { return std::get_if<ProgramRun>(&kinds); }
    EventsFile* events_file() { return std::get_if<EventsFile>(&kinds); }
    const EventsFile* events_file() const { return std::get_if<EventsFile>(&kinds); }
    AgentsFollower* agents() { return std::get_if<AgentsFollower>(&kinds); }
    const AgentsFollower* agents() const { return std::get_if<AgentsFollower>(&kinds); }
    Replay* replay() { return std::get_if<Replay>(&kinds); }
    const Replay* replay() const { return std::get_if<Replay>(&kinds); }
};

// The clocks a poll reads, taken once by the caller's loop.
struct PollTime {
    double wall = 0;  // seconds since the Unix epoch
    std::chrono::steady_clock::time_point monotonic;
};

// The wall clock as seconds since the Unix epoch (whole seconds plus nanoseconds), or 0 when the
// system clock is before the epoch.
double wall_clock_seconds();

// Both clocks, now.
PollTime poll_time_now();

struct SourcePoll {
    std::vector<Event> events;  // in order
    // The clock that goes with them: the wall clock, or the replay clock after the poll.
    double clock = 0;
};

// The new events: a program's exit check and its events file, an events file's new lines, the
// agents directory's new records, or the events whose time has come on the replay clock.
// Lines that do not decode are dropped. `max_events` bounds a replay's hand-out: the rest of the
// events due stay at its front, and a poll at the same instant takes them (so a recording played
// all at once can be taken in slices rather than all in memory). Other kinds ignore it.
SourcePoll poll_source(EventSource& source, const PollTime& now, std::size_t max_events = static_cast<std::size_t>(-1));

// A program whose exit has been seen, or a replay with nothing left to play. An events file and
// an agents directory never end.
bool source_ended(const EventSource& source);

// What the run report appends to its head line at the end of a run: for a launched program
// "  ·  the program exited {code}" or "  ·  the program running"; empty for the others.
std::string closing_text(const EventSource& source);

// The lines of the source that were not events: those of a launched program's events file, an
// events file and a replayed events file; null for an agents directory, whose session records
// are read by their own rules.
SkippedLines* skipped_lines(EventSource& source);
const SkippedLines* skipped_lines(const EventSource& source);
// How many there were; 0 for an agents directory.
std::uint64_t skipped_line_count(const EventSource& source);

// Whether the run report measures the wall time: for a launched program and a replay.
bool shows_wall_time(const EventSource& source);

// The exit status of vorda-watch after a run: the program's exit code once its exit was seen,
// 1 when it never was; 0 for the other kinds.
std::uint32_t run_status(const EventSource& source);

}  // namespace vw
