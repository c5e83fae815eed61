// The source of a run's events, of one of four kinds (a launched program, an events file, an
// agents directory, a replay), and what every display asks of it: new events with their clock,
// whether it has ended, and the program's standing and exit status that depend on its kind.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "source/agents_follower.hpp"
#include "source/batch_queue.hpp"
#include "source/decode_ahead.hpp"
#include "source/event_clock.hpp"
#include "source/file_follower.hpp"
#include "source/pipe_follower.hpp"
#include "source/program_run.hpp"
#include "source/recycling.hpp"
#include "source/replay.hpp"
#include "state/event.hpp"
#include "state/event_decoder.hpp"
#include "state/program_standing.hpp"
#include "state/skipped_lines.hpp"
#include "state/watch_state.hpp"

namespace vw {

// The kinds, in the order of EventSource::Kinds.
enum class SourceKind : std::uint8_t { ProgramRun, EventsFile, AgentsDir, Replay };

// `--events FILE`: a follower on a file that another process appends event lines to, or on a
// pipe (`--events -` for standard input, or a named pipe), whose end of input ends the source.
struct EventsFile {
    std::string path;  // as given, for display
    FileFollower follower;
    std::optional<PipeFollower> pipe;  // read instead of the follower when set
    EventDecoder decoder;
    SkippedLines skipped;
    // While a backlog of at least `decode_ahead_from` bytes is caught up on, the follower reads and
    // decodes on a second thread; it comes back once the backlog is gone.
    std::unique_ptr<DecodeAhead> ahead;
    std::uint64_t decode_ahead_from = std::uint64_t{8} << 20;
    EventClock clock;  // the events' own: they may come from an earlier time or another machine

    explicit EventsFile(std::string file) : path(file), follower(file), skipped(std::move(file)) {}
    EventsFile(std::string shown, PipeFollower from)
        : path(shown), follower(shown), pipe(std::move(from)), skipped(std::move(shown)) {}
};

// The source for `--events PATH`: standard input for "-", a pipe reader for a named pipe, else a
// follower on the file (which need not exist yet). Error: a named pipe that cannot be opened.
Result<EventsFile> open_events_file(const std::string& path);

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

// Both clocks, now.
PollTime poll_time_now();

// The source's clock at local wall time `wall` (seconds since the Unix epoch), on which its events'
// times, and the ages and times in flight measured against them, are read: for a launched program
// the wall clock, stopped where its exit was seen; for an events file the events' own clock (see
// EventClock), stopped at its last event once a pipe has ended; for an agents directory the wall
// clock; for a replay the replay clock (the wall clock while its recording loads). May be infinite
// for a replay that plays everything at once.
double source_clock(const EventSource& source, double wall);

// The events of a poll. Once it goes (or is assigned another poll), its vector goes back to the
// thread that decoded the events, when one did, to be freed and decoded into again there.
class SourcePoll {
public:
    std::vector<Event> events;  // in order
    // The clock that goes with them: source_clock after the poll.
    double clock = 0;
    // The poll stopped at its slice: more is ready to be taken in now.
    bool more = false;

    SourcePoll() = default;
    SourcePoll(const SourcePoll&) = delete;
    SourcePoll& operator=(const SourcePoll&) = delete;
    SourcePoll(SourcePoll&& other) noexcept = default;
    SourcePoll& operator=(SourcePoll&& other) noexcept;
    ~SourcePoll();

    // Where `events` go back, for the source's own poll.
    void hand_back_to(std::shared_ptr<Recycling> recycling) { hand_back_to_ = std::move(recycling); }

private:
    std::shared_ptr<Recycling> hand_back_to_;
};

// How much one poll takes in: at most `lines` lines of a file or events of a replay, from at most
// `bytes` bytes read. A backlog (a big file to catch up on, a recording played all at once) is
// taken in slice by slice, so that a loop can draw, answer keys and print between them, and
// memory follows the slice rather than the backlog.
struct Slice {
    // 0: a whole decoded batch of the source's, batch_lines for a file; a small recording's
    // batches are small, and a slice of a big one's would hold as many events as it.
    std::size_t lines = 0;
    std::size_t bytes = std::size_t{2} << 20;
};

// The new events: a program's exit check and its events file, an events file's new lines, the
// agents directory's new records, or the events whose time has come on the replay clock.
// Lines that do not decode are dropped. One slice at most: `more` then says that the rest is
// ready for a poll at once (a replay's events due stay at its front for a poll at the same
// instant).
SourcePoll poll_source(EventSource& source, const PollTime& now, Slice slice = {});

// Where a state applying the source's events sends the calls it compacts away: for a replay
// decoding ahead, back to the thread that made their texts; none for the others (the state frees
// them itself).
CompactedCallsSink compacted_calls_sink(EventSource& source);

// Every poll at `now` until the source has nothing more ready, each slice handed to `take`.
// `take` returns false to stop early (a stop signal, a reader gone); so does this then.
bool poll_source_all(EventSource& source, const PollTime& now, const std::function<bool(SourcePoll&)>& take,
                     Slice slice = {});

// The descriptor that becomes readable when the source has more to take in (a pipe's), for a loop
// to wake on as well as on its pace; -1 when the source has none.
int source_wake_fd(const EventSource& source);

// A program whose exit has been seen and whose events file has been read to its end after it, or
// a loaded replay with nothing left to play. An events file and an agents directory never end.
bool source_ended(const EventSource& source);

// Where the source's reading stands: bytes of the events file taken in of its known length, bytes
// of a recording scanned while it loads, or events of a replay handed out of its total. Both 0 for
// an agents directory.
Progress source_progress(const EventSource& source);

// The error that ended the source: a replay whose recording failed to load in the background, or
// changed while it was played. Null otherwise.
const Error* source_error(const EventSource& source);

// Whether the source is a launched program, and its exit code once its exit was seen.
ProgramStanding program_standing(const EventSource& source);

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
