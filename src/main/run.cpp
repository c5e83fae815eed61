// The run driver: source, App, display, release.
#include "main/run.hpp"

#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/run_control.hpp"
#include "kit/no_color.hpp"
#include "main/compare_run.hpp"
#include "main/dashboard.hpp"
#include "main/dashboard_signals.hpp"
#include "main/error_report.hpp"
#include "main/line_writer.hpp"
#include "main/plain_mode.hpp"
#include "main/program_end.hpp"
#include "main/report_json_file.hpp"
#include "main/stop_signals.hpp"
#include "screens/screen_dump.hpp"
#include "source/replay.hpp"
#include "sys/posix.hpp"
#include "terminal/terminal_type.hpp"

namespace vw {

Display choose_display(const RunConfig& config, bool stdout_is_terminal) {
    if (config.dump_size) return Display::ScreenDump;
    if (config.plain || !stdout_is_terminal) return Display::Plain;
    return Display::Dashboard;
}

Result<EventSource> make_source(const RunConfig& config, bool inherit_streams,
                                const std::function<bool()>& stop_requested, bool load_in_background) {
    if (!config.program.empty()) {
        Result<ProgramRun> program = ProgramRun::start(ProgramLaunch{
            .program = config.program,
            .save_events = config.save_events,
            .capture = config.capture,
            .inherit_streams = inherit_streams,
        });
        if (!program) return program.error();
        return EventSource(std::move(*program));
    }
    if (config.agents_dir) {
        if (std::optional<std::string> note = agents_dir_missing_note(*config.agents_dir)) {
            std::fputs(note->c_str(), stderr);
            std::fflush(stderr);
        }
        return EventSource(AgentsFollower(*config.agents_dir));
    }
    if (config.events_file) {
        Result<EventsFile> file = open_events_file(*config.events_file);
        if (!file) return file.error();
        return EventSource(std::move(*file));
    }
    if (config.replay_file) {
        Result<Replay> replay = load_in_background ? start_replay_load(*config.replay_file, config.speed)
                                                   : load_replay(*config.replay_file, config.speed, stop_requested);
        if (!replay) return replay.error();
        return EventSource(std::move(*replay));
    }
    // The command line never hands over a config without a mode.
    return Error("nothing to watch");
}

namespace {

// The screen dump display: the pictures written to standard output. A reader that has gone ends
// it quietly, as it ends a pipe's writer; any other failed write is an error.
Result<std::uint32_t> run_screen_dump(App& app, const RunConfig& config) {
    const std::string text = dump_screens(app, config.dump_size->columns, config.dump_size->rows, config.at,
                                          poll_time_now(), config.dump_size->only);
    // Pictures of a recording that changed while it was played show nothing sound.
    if (const Error* failed = source_error(app.source)) return *failed;
    LineWriter out(STDOUT_FILENO, [] { return stop_signal() != 0; });
    out.text(text);
    out.flush();
    if (out.closed()) return 128u + SIGPIPE;
    if (out.abandoned()) return 128u + static_cast<std::uint32_t>(stop_signal());
    if (const std::optional<int> error = out.error()) {
        return Error("can't write the output", posix::errno_text(*error));
    }
    return 0u;
}

// The signal that asked the run to end before its display started, or 0.
int early_stop_signal(Display display) {
    if (display == Display::Dashboard) {
        const PendingSignals pending = take_pending_signals();
        return pending.terminate != 0 ? pending.terminate : (pending.interrupts > 0 ? SIGINT : 0);
    }
    return stop_signal();
}

// A launched program that is still running when the display has returned without stopping it (a
// screen dump, or an error) is stopped and awaited, so that its events file is deleted only after
// it has ended and nothing launched outlives vorda-watch.
void stop_program_left_running(EventSource& source, Display display) {
    ProgramRun* program = source.program();
    if (program == nullptr || program->check_exit()) return;
    request_stop(*program);
    ProgramWait wait = stop_signal_wait();
    if (display == Display::Dashboard) {
        wait = ProgramWait{};
        wait.force_requests = [forced = 0u]() mutable {
            const PendingSignals pending = take_pending_signals();
            forced += pending.interrupts + (pending.terminate != 0 ? 1 : 0);
            return forced;
        };
    }
    await_program_exit(*program, wait);
}

}  // namespace

Result<std::uint32_t> watch(const RunConfig& config) {
    if (config.compare) return run_compare(config);
    Display display = choose_display(config, posix::is_terminal(STDOUT_FILENO));
    // A terminal that cannot show the dashboard gets plain lines, and a note that says why.
    if (display == Display::Dashboard) {
        if (const std::optional<std::string> note = dashboard_unusable_note(std::getenv("TERM"))) {
            std::fputs(note->c_str(), stderr);
            std::fflush(stderr);
            display = Display::Plain;
        }
    }
    // Before the source is made, so that from then on a stop signal still stops a launched program
    // and deletes its events file, and ends the wait for a named pipe's writer.
    if (display == Display::Dashboard) {
        if (Status installed = install_dashboard_signals(); !installed) return installed.error();
    } else if (Status installed = install_stop_signals(); !installed) {
        return installed.error();
    }
    if (config.report_json) {
        if (Status writable = check_report_file(*config.report_json); !writable) return writable.error();
    }
    const auto stop_requested = [display] {
        return display == Display::Dashboard ? end_requested() : stop_signal() != 0;
    };
    // Read before the run, so that a baseline that cannot be used is told at once.
    std::optional<SideFigures> baseline;
    if (config.baseline) {
        Result<SideFigures> side = load_side(*config.baseline);
        if (!side) return side.error();
        baseline = std::move(*side);
    }
    // Only the dashboard captures a program's output: anything else would capture it and then
    // drop it, so in plain mode the program writes straight to vorda-watch's own streams.
    // The dashboard shows itself, and answers keys, while a big recording is scanned.
    Result<EventSource> source =
        make_source(config, display == Display::Plain, stop_requested, display == Display::Dashboard);
    if (!source) {
        if (const int sig = early_stop_signal(display); sig != 0) return 128u + static_cast<std::uint32_t>(sig);
        return source.error();
    }
    const double clock = source_clock(*source, posix::wall_clock_seconds());
    App app(std::move(*source), clock);
    app.mouse = !config.no_mouse;
    app.baseline = baseline;
    Result<std::uint32_t> status = 0u;
    switch (display) {
        case Display::ScreenDump: status = run_screen_dump(app, config); break;
        case Display::Dashboard: status = run_dashboard(app); break;
        case Display::Plain: status = run_plain(app); break;
    }
    stop_program_left_running(app.source, display);
    // A recording that failed to load in the background, or changed while it was played: the run
    // ends as it would have, had the load failed before the display started.
    if (!status && source_error(app.source) != nullptr) return status;
    // The comparison follows the run report; a broken rule fails a run that would have passed, and
    // a launched program's own failure keeps its status.
    std::optional<BaselineOutcome> compared;
    if (baseline && status && !stop_requested()) {
        compared = compare_with_baseline(*app.baseline, side_figures(app.state), config,
                                         posix::is_terminal(STDERR_FILENO) && !no_color());
        if (compared->broken && *status == 0) status = rule_broken_status;
    }
    if (config.report_json) {
        const std::uint32_t exit_status = status ? *status : static_cast<std::uint32_t>(error_exit_status);
        if (Status written = write_report_json(app, *config.report_json, exit_status, stop_requested); !written) {
            // A CI job must not pass without its report; a launched program's status stays its own.
            report_error(written.error());
            if (status && app.source.kind() != SourceKind::ProgramRun) {
                return static_cast<std::uint32_t>(error_exit_status);
            }
        }
    }
    if (compared) {
        LineWriter err(STDERR_FILENO, stop_requested);
        err.line("");
        err.text(compared->text);
        err.flush();
    }
    return status;
}

int run(const RunConfig& config) {
    Result<std::uint32_t> status = watch(config);
    if (!status) return report_error(status.error());
    return static_cast<int>(*status);
}

}  // namespace vw
