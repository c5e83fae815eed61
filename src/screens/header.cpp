#include "screens/header.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_control.hpp"
#include "kit/text.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

std::string replay_detail(const Replay& replay) {
    const uint64_t played = replay.total() >= replay.remaining() ? replay.total() - replay.remaining() : 0;
    return fmt::format("replay  ·  {} of {} events", played, replay.total());
}

// Whole minutes and seconds with one decimal, rounded once as a whole so that 59.96 s reads
// 01:00.0 rather than 00:60.0.
std::string elapsed_text(double seconds) {
    // 75.26 s becomes 753 tenths: 753 / 600 is 1 minute, 153 / 10 is 15 seconds, and 3 tenths are
    // left, so 01:15.3. Minutes do not roll over into hours: two hours read 120:00.0.
    const uint64_t tenths = saturate_u64(std::round(seconds * 10.0));
    return fmt::format("{:02}:{:02}.{}", tenths / 600, tenths % 600 / 10, tenths % 10);
}

}  // namespace

SourceStatus source_status(const App& app) {
    SourceStatus s;
    const EventSource& src = app.source;
    if (const ProgramRun* program = src.program()) {
        s.detail = program->label();
        if (const std::optional<int32_t> code = program->exit_code()) {
            s.status = "exited " + std::to_string(*code);
            s.tone = *code == 0 ? Tone::Good : Tone::Bad;
        } else {
            s.status = "running";
        }
    } else if (const EventsFile* file = src.events_file()) {
        s.status = file->pipe && file->pipe->ended() ? "ended" : "following";
        s.detail = file->path;
    } else if (const AgentsFollower* agents = src.agents()) {
        s.status = "following";
        const std::size_t running = app.state.running_runs().size();
        const std::uint64_t agent_count = agents->agent_count();
        s.detail = fmt::format("{}  ·  {} {}, {} running", agents->dir().string(), agent_count,
                               agent_count == 1 ? "agent" : "agents", running);
    } else if (const Replay* replay = src.replay()) {
        const std::optional<unsigned> loading = loading_percent(src);
        s.status =
            replay->remaining() != 0 || loading ? fmt::format("replay ×{}", replay->speed()) : std::string("replayed");
        s.tone = Tone::Info;
        // Until the recording is scanned, its count of events is not known.
        s.detail = loading ? fmt::format("replay  ·  reading {}%", *loading) : replay_detail(*replay);
    }
    // A backlog taken in over many turns: how far it has come (a replay's count tells it already).
    if (app.catch_up && src.kind() != SourceKind::Replay)
        s.detail += fmt::format("  ·  reading {}%", catch_up_percent(app));
    if (app.paused) {
        s.status = fmt::format("paused, {} waiting", app.held_events.size());
        // Past their bound no more are read: the count no longer grows, though the source may.
        if (held_events_full(app)) s.status += ", reading stopped";
        s.tone = Tone::Warn;
    }
    return s;
}

std::string models_part(const WatchState& state) {
    // The state keeps the distinct pairs (a run has thousands of calls but few models).
    const auto& pairs = state.models();
    // Returning before the three spaces are added leaves no gap in the header when there are no
    // models.
    if (pairs.empty()) return {};
    std::vector<std::string> names;
    names.reserve(pairs.size());
    for (const auto& [pair, count] : pairs) {
        const auto& [backend, model] = pair;
        std::string name(backend);
        if (!model.empty()) {
            name += '/';
            name += model;
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    // Distinct pairs can still join into the same text: backend "a/b" without a model and backend
    // "a" with model "b" both give "a/b". unique drops only neighbours, so the sort has to come
    // first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ", ";
        out += clean_text(name);
    }
    out += "   ";
    return out;
}

std::string clock_text(const App& app) {
    const WatchState& state = app.state;
    switch (app.source.kind()) {
        case SourceKind::ProgramRun:
        case SourceKind::EventsFile: {
            double elapsed = 0;
            if (const std::optional<double> first = state.first_time()) {
                // Measured up to the clock or the last event, whichever is later; without a first
                // event the elapsed time stays 0 and reads 00:00.0.
                elapsed = std::max(state.now(), state.last_time()) - *first;
            }
            return elapsed_text(elapsed > 0 ? elapsed : 0);  // NaN counts as 0 as well
        }
        case SourceKind::AgentsDir:
        case SourceKind::Replay: break;
    }
    return format_time_of_day(state.now());
}

Line header_line(const App& app, std::uint16_t width) {
    const SourceStatus s = source_status(app);
    const std::string clock = clock_text(app) + "   ";
    std::string status = "● " + s.status + " ";
    const auto room_beside = [&](std::string_view models) {
        return static_cast<int64_t>(width) - 15 - static_cast<int64_t>(text_width(models) + text_width(clock)) -
               static_cast<int64_t>(text_width(status));
    };
    // The models are the least needed: when the detail cannot stand whole beside them they shrink
    // to their number, then go, before the detail is cut.
    std::string models = models_part(app.state);
    const int64_t detail = static_cast<int64_t>(text_width(clean_text(s.detail)));
    if (!models.empty() && room_beside(models) < detail) {
        const std::size_t count = app.state.models().size();
        models = count == 1 ? std::string() : fmt::format("{} models   ", count);
        if (room_beside(models) < detail) models.clear();
    }
    const int64_t room = room_beside(models);
    Line line;
    line.spans.reserve(5);
    line.push(Span::borrowed(" vorda watch  ", Tone::Accent));
    line.push(Span(fit(s.detail, room > 0 ? static_cast<size_t>(room) : 0), look_style(Look::HeaderDetail)));
    line.push(Span::borrowed(" ", Tone::Plain));
    line.push(Span(models + clock, Tone::Muted));
    line.push(Span(std::move(status), s.tone));
    return line;
}

}  // namespace vw
