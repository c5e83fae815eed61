#include "app/run_control.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "source/event_source.hpp"
#include "state/event_bytes.hpp"

namespace vw {

bool tick(App& app, double now_wall, MonoTime now_monotonic, const std::function<bool()>& go_on, Slice slice) {
    if (app.tick_count < std::numeric_limits<decltype(app.tick_count)>::max()) ++app.tick_count;

    const Progress before = source_progress(app.source);
    const bool had_status = app.status_message.has_value();
    bool changed = false;
    SourcePoll poll;
    if (app.paused && held_events_full(app)) {
        // Nothing more is taken in: the source keeps it. A program's exit is seen all the same,
        // at the time it happens, which the run's figures end at.
        if (ProgramRun* program = app.source.program()) program->check_exit_at(now_wall);
        poll.clock = source_clock(app.source, now_wall);
    } else {
        for (;;) {
            poll = poll_source(app.source, PollTime{now_wall, now_monotonic}, slice);
            if (!poll.events.empty()) changed = true;
            if (app.paused) {
                app.held_events.reserve(app.held_events.size() + poll.events.size());
                for (Event& event : poll.events) {
                    app.held_bytes += event_bytes(event);
                    app.held_events.push_back(std::move(event));
                }
                break;  // held events take memory: one slice a turn
            }
            for (Event& event : poll.events) app.state.apply_event(std::move(event));
            if (!poll.more || (go_on && !go_on())) break;
        }
    }
    // The first line that was not an event, told once: a program writing the wrong format is
    // noticed at once rather than by an empty dashboard.
    if (SkippedLines* skipped = skipped_lines(app.source)) {
        if (std::optional<std::string> notice = skipped->take_notice()) {
            set_status(app, std::move(*notice), now_monotonic);
            changed = true;
        }
    }
    if (!poll.more) {
        app.catch_up.reset();
    } else if (!app.catch_up) {
        const Progress now = source_progress(app.source);
        if (now.total >= before.done && now.total - before.done >= catch_up_shown_from) {
            app.catch_up = Progress{before.done, now.total};
        }
    }

    // A replay's clock may be infinite or NaN (a fixed clock of +inf plays everything); the
    // events' own last time stands in for it then.
    const double clock = std::isfinite(poll.clock) ? poll.clock : app.state.last_time();
    if (!app.ended_at && source_ended(app.source)) {
        app.ended_at = clock;
        changed = true;
    }
    // Told only once the held events are in: the Summary then shows them.
    if (app.ended_at && !app.end_shown && app.held_events.empty()) {
        app.end_shown = true;
        end_of_run(app, now_monotonic);
        changed = true;
    }
    if (!app.paused) app.state.set_now(app.ended_at ? *app.ended_at : clock);

    tick_status(app, now_monotonic);
    if (had_status != app.status_message.has_value()) changed = true;
    if (changed) ++app.changes;
    return poll.more;
}

namespace {

// How far `done` has come from `start` to `end`, in whole percent (0 to 100).
unsigned whole_percent(std::uint64_t start, std::uint64_t done, std::uint64_t end) {
    if (end <= start || done <= start) return 0;
    if (done >= end) return 100;
    return static_cast<unsigned>((done - start) * 100 / (end - start));
}

}  // namespace

unsigned catch_up_percent(const App& app) {
    if (!app.catch_up) return 0;
    return whole_percent(app.catch_up->done, source_progress(app.source).done, app.catch_up->total);
}

std::optional<unsigned> loading_percent(const EventSource& source) {
    const Replay* replay = source.replay();
    if (replay == nullptr) return std::nullopt;
    const std::optional<Progress> read = replay->load_progress();
    if (!read) return std::nullopt;
    return whole_percent(0, read->done, read->total);
}

bool held_events_full(const App& app) { return app.held_bytes >= held_events_bound; }

void toggle_pause(App& app, MonoTime now) {
    if (!app.paused) {
        app.paused = true;
        set_status(app, "Paused: the program keeps running and its events wait here. Press p to resume.", now);
        return;
    }
    app.paused = false;
    std::vector<Event> held = std::move(app.held_events);
    app.held_events.clear();
    app.held_bytes = 0;
    for (Event& event : held) app.state.apply_event(std::move(event));
    set_status(app, "Resumed.", now);
}

void set_clock(App& app, double now_wall) {
    const double clock = source_clock(app.source, now_wall);
    app.state.set_now(app.ended_at ? *app.ended_at : std::isfinite(clock) ? clock : app.state.last_time());
}

void set_status(App& app, std::string text, MonoTime now) { app.status_message = StatusMessage{std::move(text), now}; }

void tick_status(App& app, MonoTime now) {
    // A message set at 10 s is dropped by the first call at 15 s or later.
    if (app.status_message && now - app.status_message->set_at >= status_lifetime) app.status_message.reset();
}

void end_of_run(App& app, MonoTime now) {
    // A launched program gets its report even when it made no calls or runs.
    if (app.source.kind() == SourceKind::Replay && app.state.calls().empty() && app.state.runs().empty()) return;
    go_to_screen(app, Screen::Summary);
    // An open help dialog stays.
    if (app.overlay == Overlay::QuitDialog) app.overlay = Overlay::None;
    set_status(app, "The program has ended: here is its report. Press q to quit.", now);
}

bool program_running(const App& app) {
    const ProgramRun* run = app.source.program();
    return run != nullptr && !run->exit_code().has_value();
}

void request_stop(ProgramRun& run) {
    if (run.stop_count() < std::numeric_limits<std::uint8_t>::max()) {
        // The addition is done in int, hence the cast; the test above keeps the sum within 255.
        run.set_stop_count(static_cast<std::uint8_t>(run.stop_count() + 1));
    }
    (void)run.stop();
}

}  // namespace vw
