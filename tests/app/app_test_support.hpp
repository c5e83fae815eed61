// Hand-built Apps for the input tests: one per kind of source, and launched shell programs that
// are always stopped and reaped when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/run_control.hpp"
#include "source/event_source.hpp"
#include "source/program_run.hpp"
#include "state/event_builders.hpp"
#include "wait_until.hpp"

namespace vw::test {

// A fixed monotonic instant: nothing here reads the clock.
inline MonoTime t0() { return MonoTime{} + std::chrono::hours(1); }

// An App over a source that is never polled here (no file is touched).
inline App app_for(SourceKind kind) {
    switch (kind) {
        case SourceKind::EventsFile: return App(EventSource(EventsFile("/nonexistent/events.jsonl")), 100);
        case SourceKind::AgentsDir: return App(EventSource(AgentsFollower("/nonexistent/agents")), 100);
        case SourceKind::Replay: return App(EventSource(Replay()), 100);
        case SourceKind::ProgramRun: break;
    }
    ADD_FAILURE() << "a launched program needs launched_app()";
    std::abort();
}

// An App over a shell script launched with its output captured (in its own process group, so
// the stops it gets never reach the test).
inline App launched_app(const std::string& script) {
    ProgramLaunch launch;
    launch.program = {"/bin/sh", "-c", script};
    auto run = ProgramRun::start(launch);
    if (!run.ok()) {
        ADD_FAILURE() << run.error().text();
        std::abort();
    }
    return App(EventSource(std::move(*run)), 100);
}

// The program's exit code, polled for up to a minute (the machine may be slow); absent if it
// has not exited by then.
inline std::optional<int32_t> exit_within_a_minute(ProgramRun& run) {
    std::optional<int32_t> code;
    eventually([&] { return (code = run.check_exit()).has_value(); });
    return code;
}

// Kills and reaps a launched program that is still running, whatever the test did.
class ProgramReaper {
public:
    explicit ProgramReaper(App& app) : app_(app) {}
    ~ProgramReaper() {
        if (ProgramRun* run = app_.source.program(); run != nullptr && !run->exit_code()) {
            run->set_stop_count(2);
            (void)run->stop();
            (void)run->wait();
        }
    }
    ProgramReaper(const ProgramReaper&) = delete;
    ProgramReaper& operator=(const ProgramReaper&) = delete;

private:
    App& app_;
};

}  // namespace vw::test

namespace vw::test {

// The dashboard fields that input may change, for "nothing happened" checks.
struct DashboardView {
    Screen screen;
    Overlay overlay;
    bool failures_only;
    std::optional<std::string> function_filter;
    ListState<RowKey> rows;
    ListState<std::string> calls;
    ListState<std::string> runs;
    ListState<std::size_t> steps;
    ScrollState output;
    ScrollState help;
    std::vector<BackEntry> back_stack;
    bool quit;
    bool paused;
    std::optional<std::string> status;

    bool operator==(const DashboardView&) const = default;
};

inline DashboardView view_of(const App& app) {
    return DashboardView{
        app.screen,        app.overlay,
        app.failures_only, app.function_filter,
        app.rows,          app.calls,
        app.runs,          app.steps,
        app.output,        app.help,
        app.back_stack,    app.quit,
        app.paused,        app.status_message ? std::optional<std::string>(app.status_message->text) : std::nullopt};
}

inline std::optional<std::string> status_text(const App& app) {
    if (!app.status_message) return std::nullopt;
    return app.status_message->text;
}

}  // namespace vw::test
