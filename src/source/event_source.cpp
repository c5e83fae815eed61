// The four kinds of source behind one poll.
#include "source/event_source.hpp"

#include "source/posix.hpp"

#include <time.h>

#include <type_traits>

namespace vw {

static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<size_t>(SourceKind::ProgramRun), EventSource::Kinds>, ProgramRun>);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<size_t>(SourceKind::EventsFile), EventSource::Kinds>, EventsFile>);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(SourceKind::AgentsDir), EventSource::Kinds>,
                             AgentsFollower>);
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(SourceKind::Replay), EventSource::Kinds>, Replay>);

double wall_clock_seconds() { return posix::wall_clock_seconds(); }

PollTime poll_time_now() { return PollTime{wall_clock_seconds(), std::chrono::steady_clock::now()}; }

SourcePoll poll_source(EventSource& source, const PollTime& now, std::size_t max_events) {
    SourcePoll out;
    out.clock = now.wall;
    if (ProgramRun* program = source.program()) {
        out.events = program->poll(now.wall);
    } else if (EventsFile* file = source.events_file()) {
        const std::vector<std::string> lines = file->follower.poll(file->line_numbers);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (std::optional<Event> event =
                    file->decoder.parse_event_line(lines[i], file->line_numbers[i], file->skipped)) {
                out.events.push_back(std::move(*event));
            }
        }
    } else if (AgentsFollower* agents = source.agents()) {
        out.events = agents->poll(now.monotonic, now.wall);
    } else if (Replay* replay = source.replay()) {
        out.events = replay_poll(*replay, now.monotonic, max_events);
        out.clock = replay->clock;
    }
    return out;
}

bool source_ended(const EventSource& source) {
    if (const ProgramRun* program = source.program()) return program->exit_code().has_value();
    if (const Replay* replay = source.replay()) return replay->remaining == 0;
    return false;
}

std::string closing_text(const EventSource& source) {
    const ProgramRun* program = source.program();
    if (program == nullptr) return {};
    const std::optional<int32_t> code = program->exit_code();
    return "  ·  the program " + (code ? "exited " + std::to_string(*code) : std::string("running"));
}

SkippedLines* skipped_lines(EventSource& source) {
    if (ProgramRun* program = source.program()) return &program->skipped_lines();
    if (EventsFile* file = source.events_file()) return &file->skipped;
    if (Replay* replay = source.replay()) return &replay->skipped;
    return nullptr;
}

const SkippedLines* skipped_lines(const EventSource& source) {
    if (const ProgramRun* program = source.program()) return &program->skipped_lines();
    if (const EventsFile* file = source.events_file()) return &file->skipped;
    if (const Replay* replay = source.replay()) return &replay->skipped;
    return nullptr;
}

std::uint64_t skipped_line_count(const EventSource& source) {
    const SkippedLines* skipped = skipped_lines(source);
    return skipped != nullptr ? skipped->count() : 0;
}

bool shows_wall_time(const EventSource& source) {
    return source.kind() == SourceKind::ProgramRun || source.kind() == SourceKind::Replay;
}

std::uint32_t run_status(const EventSource& source) {
    if (const ProgramRun* program = source.program()) {
        const std::optional<int32_t> code = program->exit_code();
        // Exit codes are 0..255, or 128 + N for a signal; a negative one cannot come from waitpid.
        return code && *code >= 0 ? static_cast<std::uint32_t>(*code) : 1;
    }
    return 0;
}

}  // namespace vw
