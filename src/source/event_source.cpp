// The four kinds of source behind one poll.
#include "source/event_source.hpp"

#include "sys/posix.hpp"
#include "text/utf8.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string_view>

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace vw {

// A line handed on from a follower's buffer is parsed where it lies.
static_assert(LineBuffer::min_slack >= json_padding);

// kind() casts the variant's index straight to SourceKind, so the two orders must agree. These
// checks stop the build if an alternative or an enumerator is moved without the other.
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<size_t>(SourceKind::ProgramRun), EventSource::Kinds>, ProgramRun>);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<size_t>(SourceKind::EventsFile), EventSource::Kinds>, EventsFile>);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(SourceKind::AgentsDir), EventSource::Kinds>,
                             AgentsFollower>);
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(SourceKind::Replay), EventSource::Kinds>, Replay>);

Result<EventsFile> open_events_file(const std::string& path) {
    if (path == "-") return EventsFile("standard input", PipeFollower::standard_input());
    const Result<posix::FileInfo> info = posix::file_info(path);
    if (info && S_ISFIFO(info->mode)) {
        Result<PipeFollower> pipe = PipeFollower::open(path);
        if (!pipe) return Error("can't read " + to_valid_utf8(path), pipe.error().message);
        return EventsFile(path, std::move(*pipe));
    }
    return EventsFile(path);
}

PollTime poll_time_now() { return PollTime{posix::wall_clock_seconds(), std::chrono::steady_clock::now()}; }

double source_clock(const EventSource& source, double wall) {
    if (const ProgramRun* program = source.program()) return program->exit_seen_at().value_or(wall);
    if (const EventsFile* file = source.events_file()) return file->clock.at(wall);
    if (const Replay* replay = source.replay()) return replay->loading() ? wall : replay->clock();
    return wall;
}

SourcePoll poll_source(EventSource& source, const PollTime& now, Slice slice) {
    SourcePoll out;
    if (slice.lines == 0) {
        const Replay* replay = source.replay();
        slice.lines = replay ? replay->slice_events() : batch_lines;
    }
    const ReadLimit limit{slice.bytes, slice.lines};
    if (ProgramRun* program = source.program()) {
        out.events = program->poll(now.wall, limit);
        out.more = program->more();
    } else if (EventsFile* file = source.events_file()) {
        const LineSink decode = [&](const HandedLine& line) {
            const std::uint64_t number = file->pipe ? file->pipe->line_number() : file->follower.line_number();
            // Decoded in its place at the end of the list, never moved there.
            Event& event = out.events.emplace_back();
            const LineContext context{.slack = line.slack, .skipped = &file->skipped, .number = number};
            if (!file->decoder.parse_event_line_into(event, line.text, context, [&line] { line.give_back(); })) {
                out.events.pop_back();
            }
        };
        if (file->ahead) {
            file->ahead->take(slice.lines, out.events, file->skipped);
            if (file->ahead->finished()) {
                file->ahead->give_back(file->follower);
                file->ahead.reset();
            }
            // Once the backlog is gone, a poll at once tells whether more arrived meanwhile.
            out.more = true;
        } else if (file->pipe) {
            file->pipe->poll_each(decode, limit);
            out.more = file->pipe->more();
        } else {
            file->follower.poll_each(decode, limit);
            out.more = file->follower.more();
            const Progress read = file->follower.progress();
            if (out.more && read.total - read.done >= file->decode_ahead_from) {
                file->ahead = DecodeAhead::start(file->follower);
            }
        }
        // Taken as arriving now: a poll comes at most a turn after the line was written.
        for (const Event& event : out.events) file->clock.note(event.t, now.wall);
        if (file->pipe && file->pipe->ended()) file->clock.end(now.wall);
    } else if (AgentsFollower* agents = source.agents()) {
        out.events = agents->poll(now.monotonic, now.wall, limit);
        out.more = agents->more();
    } else if (Replay* replay = source.replay()) {
        const std::size_t max_events = slice.lines;
        out.events = replay->poll(now.monotonic, max_events);
        out.hand_back_to(replay->recycling_of_last_poll());
        // A full slice: more may be due (a poll that finds none says so).
        out.more = out.events.size() == max_events && replay->remaining() > 0;
    }
    out.clock = source_clock(source, now.wall);
    return out;
}

// `take` also gets polls without events, and it runs before `more` is read, so a change it makes
// to `more` decides whether the loop goes on.
bool poll_source_all(EventSource& source, const PollTime& now, const std::function<bool(SourcePoll&)>& take,
                     Slice slice) {
    for (;;) {
        SourcePoll polled = poll_source(source, now, slice);
        if (!take(polled)) return false;
        if (!polled.more) return true;
    }
}

SourcePoll& SourcePoll::operator=(SourcePoll&& other) noexcept {
    if (this == &other) return *this;
    if (hand_back_to_) hand_back_to_->give_events(events);
    events = std::move(other.events);
    clock = other.clock;
    more = other.more;
    hand_back_to_ = std::move(other.hand_back_to_);
    return *this;
}

SourcePoll::~SourcePoll() {
    if (hand_back_to_) hand_back_to_->give_events(events);
}

CompactedCallsSink compacted_calls_sink(EventSource& source) {
    Replay* replay = source.replay();
    if (replay == nullptr) return {};
    return
        [recycling = replay->recycling()](std::vector<CallRecord>&& calls) { recycling->give_calls(std::move(calls)); };
}

int source_wake_fd(const EventSource& source) {
    const EventsFile* file = source.events_file();
    return file != nullptr && file->pipe ? file->pipe->wake_fd() : -1;
}

bool source_ended(const EventSource& source) {
    if (const ProgramRun* program = source.program()) return program->finished_reading();
    if (const Replay* replay = source.replay()) return !replay->loading() && replay->remaining() == 0;
    if (const EventsFile* file = source.events_file()) return file->pipe && file->pipe->ended();
    return false;
}

Progress source_progress(const EventSource& source) {
    if (const ProgramRun* program = source.program()) return program->read_progress();
    if (const EventsFile* file = source.events_file()) {
        if (file->pipe) return Progress{file->pipe->taken(), file->pipe->taken()};
        if (file->ahead) return file->ahead->progress();
        return file->follower.progress();
    }
    if (const Replay* replay = source.replay()) {
        if (const std::optional<Progress> loading = replay->load_progress()) return *loading;
        return Progress{replay->total() - replay->remaining(), replay->total()};
    }
    return {};
}

const Error* source_error(const EventSource& source) {
    const Replay* replay = source.replay();
    if (replay == nullptr) return nullptr;
    const Error* failed = replay->load_error();
    return failed != nullptr ? failed : replay->play_error();
}

ProgramStanding program_standing(const EventSource& source) {
    const ProgramRun* program = source.program();
    if (program == nullptr) return {};
    return {.launched = true, .exit_code = program->exit_code()};
}

SkippedLines* skipped_lines(EventSource& source) {
    if (ProgramRun* program = source.program()) return &program->skipped_lines();
    if (EventsFile* file = source.events_file()) return &file->skipped;
    if (Replay* replay = source.replay()) return &replay->skipped();
    return nullptr;
}

const SkippedLines* skipped_lines(const EventSource& source) {
    if (const ProgramRun* program = source.program()) return &program->skipped_lines();
    if (const EventsFile* file = source.events_file()) return &file->skipped;
    if (const Replay* replay = source.replay()) return &replay->skipped();
    return nullptr;
}

std::uint64_t skipped_line_count(const EventSource& source) {
    const SkippedLines* skipped = skipped_lines(source);
    return skipped != nullptr ? skipped->count() : 0;
}

bool shows_wall_time(const EventSource& source) {
    return source.kind() == SourceKind::ProgramRun || source.kind() == SourceKind::Replay;
}

// An exit code of 3 gives 3, a program ended by signal 9 gives 128 + 9 = 137, and one whose exit
// was not seen gives 1.
std::uint32_t run_status(const EventSource& source) {
    if (const ProgramRun* program = source.program()) {
        const std::optional<int32_t> code = program->exit_code();
        // Exit codes are 0..255, or 128 + N for a signal; a negative one cannot come from waitpid.
        return code && *code >= 0 ? static_cast<std::uint32_t>(*code) : 1;
    }
    return 0;
}

}  // namespace vw
