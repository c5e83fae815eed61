// The run driver: source, App, display, release.
#include "main/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "app/app.hpp"
#include "main/dashboard.hpp"
#include "main/dashboard_signals.hpp"
#include "main/error_report.hpp"
#include "main/plain_mode.hpp"
#include "main/stop_signals.hpp"
#include "ui/screen_dump.hpp"

namespace vw {

Display choose_display(const RunConfig& config, bool stdout_is_terminal) {
    if (config.dump_size) return Display::ScreenDump;
    if (config.plain || !stdout_is_terminal) return Display::Plain;
    return Display::Dashboard;
}

Result<EventSource> make_source(const RunConfig& config, bool inherit_streams) {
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
    if (config.events_file) return EventSource(EventsFile(*config.events_file));
    if (config.replay_file) {
        Result<Replay> replay = load_replay(*config.replay_file, config.speed);
        if (!replay) return replay.error();
        return EventSource(std::move(*replay));
    }
    // The command line never hands over a config without a mode.
    return Error("nothing to watch");
}

Result<std::uint32_t> watch(const RunConfig& config) {
    const Display display = choose_display(config, ::isatty(STDOUT_FILENO) == 1);
    if (display == Display::Plain) {
        // Before the program starts, so that an interrupt from then on still deletes its events file.
        if (Status installed = install_stop_signals(); !installed) return installed.error();
    } else if (display == Display::Dashboard) {
        // Likewise: SIGTERM and SIGHUP from then on stop the program and delete its events file.
        if (Status installed = install_dashboard_signals(); !installed) return installed.error();
    }
    // Only the dashboard captures a program's output: anything else would capture it and then
    // drop it, so in plain mode the program writes straight to vorda-watch's own streams.
    Result<EventSource> source = make_source(config, display == Display::Plain);
    if (!source) return source.error();
    App app(std::move(*source), wall_clock_seconds());
    app.mouse = !config.no_mouse;
    switch (display) {
        case Display::ScreenDump:
            return run_screen_dump(app, config.dump_size->columns, config.dump_size->rows, config.at);
        case Display::Dashboard:
            return run_dashboard(app);
        case Display::Plain:
            return run_plain(app);
    }
    return run_plain(app);
}

int run(const RunConfig& config) {
    Result<std::uint32_t> status = watch(config);
    if (!status) return report_error(status.error());
    return static_cast<int>(*status);
}

}  // namespace vw
