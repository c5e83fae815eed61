// The dashboard loop and the end of a dashboard run.
#include "main/dashboard.hpp"

#include <signal.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/input_handling.hpp"
#include "app/run_control.hpp"
#include "kit/grid.hpp"
#include "main/error_report.hpp"
#include "main/line_writer.hpp"
#include "main/program_end.hpp"
#include "main/record_requests.hpp"
#include "screens/frame.hpp"
#include "screens/frame_gate.hpp"
#include "source/event_source.hpp"
#include "summary/run_report.hpp"
#include "summary/words.hpp"
#include "sys/posix.hpp"

namespace vw {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How the loop ended: by the quit flag, by a signal that ends the run, by a terminal error, or by
// a source that failed (source_error).
struct LoopEnd {
    Status status = ok_status();
    int signal = 0;
    bool source_failed = false;
};

// A terminal that can no longer be read or written has gone (a closed window, a dropped ssh
// connection): the run ends as a hangup would end it, the program stopped, status 128 + SIGHUP.
LoopEnd terminal_lost(const Error& error) {
    LoopEnd end;
    end.status = error;
    end.signal = SIGHUP;
    return end;
}

void handle_input(App& app, const TerminalInput& input) {
    if (const auto* key = std::get_if<KeyEvent>(&input)) {
        handle_key(app, *key, Clock::now());
    } else if (const auto* mouse = std::get_if<MouseEvent>(&input)) {
        handle_mouse(app, *mouse, Clock::now());
    }
    // A resize shows at the next draw; ignored input does nothing.
}

// Gives the terminal back and stops this process alone, as a job stop does, and takes the
// terminal again, to be redrawn whole, once continued. A launched program runs on meanwhile.
Status stop_job(Terminal& terminal, const DashboardEnv& env, FrameGate& gate) {
    if (Status s = terminal.suspend(); !s) return s;
    env.stop_process();
    gate.forget();
    return terminal.resume();
}

// Ctrl+Z: the terminal is raw, so the key that stops a job in a shell arrives as a key.
bool is_job_stop(const TerminalInput& input) {
    const auto* key = std::get_if<KeyEvent>(&input);
    return key != nullptr && *key == KeyEvent::ctrl('z');
}

// What input asked of the loop that input itself cannot do: stop the launched program (once per
// request, so that a second one kills it), and send the whole screen again.
void carry_out_requests(App& app, Terminal& terminal, FrameGate& gate) {
    const std::uint32_t stops = std::exchange(app.stop_requests, 0);
    if (ProgramRun* program = app.source.program(); program != nullptr && !program->exit_code()) {
        for (std::uint32_t i = 0; i < stops; ++i) request_stop(*program);
    }
    if (std::exchange(app.redraw, false)) {
        terminal.invalidate();
        gate.forget();
    }
}

// Acts on the signals noted since the last turn. An interrupt from outside counts as Ctrl+C; a job
// stop gives the terminal back before stopping and takes it again, redrawn, once continued.
Status act_on_signals(App& app, Terminal& terminal, const DashboardEnv& env, FrameGate& gate, int& terminate) {
    PendingSignals pending = env.signals();
    if (pending.terminate != 0) {
        terminate = pending.terminate;
        return ok_status();
    }
    for (unsigned i = 0; i < pending.interrupts; ++i) handle_key(app, KeyEvent::ctrl('c'), Clock::now());
    if (pending.stop) return stop_job(terminal, env, gate);
    if (pending.continued) {
        gate.forget();
        return terminal.resume();
    }
    return ok_status();
}

// The time a turn may spend taking in a backlog before it draws and reads keys again.
constexpr milliseconds intake_budget{50};

// The shortest time between two frames drawn for what a source brought: a pipe that wakes the
// loop for every line it is written would otherwise have every line drawn.
constexpr milliseconds frame_gap{20};

LoopEnd dashboard_loop(App& app, Terminal& terminal, const DashboardEnv& env) {
    Grid grid;
    FrameGate gate;
    std::optional<Clock::time_point> drawn_at;
    bool answered = false;  // input was handled since the last frame: the next one is drawn at once
    for (;;) {
        LoopEnd end;
        if (Status s = act_on_signals(app, terminal, env, gate, end.signal); !s) return terminal_lost(s.error());
        carry_out_requests(app, terminal, gate);
        if (end.signal != 0 || app.quit) return end;

        const PollTime now = poll_time_now();
        const Clock::time_point deadline = now.monotonic + intake_budget;
        const bool more = tick(app, now.wall, now.monotonic, [deadline] { return Clock::now() < deadline; });
        if (source_error(app.source) != nullptr) {
            end.source_failed = true;
            return end;
        }

        const TerminalSize size = terminal.size();
        const Clock::time_point turn = Clock::now();
        // Only a source that wakes the loop can bring turns closer together than its pace.
        const int wake_fd = app.paused ? -1 : source_wake_fd(app.source);
        const bool held_back = wake_fd >= 0 && drawn_at && !answered && turn - *drawn_at < frame_gap;
        const bool draw = gate.must_draw(app, size.columns, size.rows);
        if (draw && !held_back) {
            drawn_at = turn;
            answered = false;
            if (grid.width() != size.columns || grid.height() != size.rows) grid.resize(size.columns, size.rows);
            FrameView view;
            app.targets = draw_frame(app, grid, view);
            app.view = view;
            gate.drawn(app, size.columns, size.rows);
            if (Status s = terminal.draw(grid); !s) return terminal_lost(s.error());
            if (terminal.frame_pending()) gate.forget();  // held back by a terminal not reading
        }

        // Everything that is ready is handled before the next frame, so a burst of keys (a key
        // held down) never queues frames. A backlog goes on at once after the keys; otherwise the
        // loop waits at its pace.
        // A run that has ended changes only with keys, which wake the wait at once: a longer
        // wait then costs nothing but a late status expiry.
        milliseconds wait = more ? milliseconds(0) : app.ended_at ? env.input_wait * 4 : env.input_wait;
        // A frame held back is drawn once the gap is over, whatever wakes the loop.
        if (draw && held_back) {
            wait = std::min(wait, std::chrono::ceil<milliseconds>(frame_gap - (turn - *drawn_at)));
        }
        // A pipe ends the wait as soon as it has more (while paused the loop keeps its pace).
        terminal.wake_on(wake_fd);
        Result<std::optional<TerminalInput>> input = terminal.read_input(wait);
        for (;;) {
            if (!input) return terminal_lost(input.error());
            if (!input->has_value()) break;
            if (is_job_stop(**input)) {
                if (Status s = stop_job(terminal, env, gate); !s) return terminal_lost(s.error());
            } else {
                handle_input(app, **input);
            }
            answered = true;
            input = terminal.read_input(milliseconds(0));
        }
        if (Status s = carry_out_record_requests(app, terminal, Clock::now()); !s) return terminal_lost(s.error());
        carry_out_requests(app, terminal, gate);
    }
}

// Waits for a program that has not been seen to exit: checks every exit_check for up to the
// grace period, then stops it for good (a kill) and waits without limit. Meanwhile an interrupt
// (Ctrl+C in the restored terminal) or a request to end forces the stop at once.
void await_exit(ProgramRun& program, const DashboardEnv& env, int& terminate) {
    unsigned forced = 0;
    ProgramWait wait;
    wait.grace = env.grace;
    wait.check = env.exit_check;
    wait.err_fd = env.err_fd;
    wait.force_requests = [&] {
        const PendingSignals pending = env.signals();
        forced += pending.interrupts;
        if (pending.terminate != 0 && terminate == 0) {
            terminate = pending.terminate;
            ++forced;
        }
        return forced;
    };
    wait.sleep = [](milliseconds d, unsigned) { std::this_thread::sleep_for(d); };
    await_program_exit(program, wait);
}

// Lines written just before the exit (a message printed on SIGINT) may still be on their way
// through the pipes: wait, briefly, for both readers to reach the end of their pipes. A grandchild
// that keeps a pipe open bounds this by output_wait.
void await_output_readers(const ProgramRun& program, const DashboardEnv& env) {
    const auto& store = program.output();
    if (!program.captures_output() || !store) return;
    // Each reader thread holds a reference to the store until it has stored its last line; the
    // run's own reference is the only one left once both are done.
    const Clock::time_point deadline = Clock::now() + env.output_wait;
    while (store.use_count() > 1 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
}

// The captured output, oldest line first, each on the stream the program wrote it to; the
// dropped-lines note first. Written in order across the two streams, which often share a terminal.
void print_output(const ProgramRun& program, const DashboardEnv& env) {
    if (!program.output()) return;
    const OutputStore::Snapshot output = program.output()->take();
    LineWriter out(env.out_fd, env.give_up_writing);
    LineWriter err(env.err_fd, env.give_up_writing);
    if (output.dropped > 0) {
        err.line(fmt::format("[vorda-watch: the first {} lines of output are not shown]", output.dropped));
        err.flush();
    }
    std::optional<OutputStream> last;
    for (const OutputLine& line : output.lines) {
        if (last && *last != line.stream) (*last == OutputStream::Stdout ? out : err).flush();
        (line.stream == OutputStream::Stdout ? out : err).line(line.text);
        last = line.stream;
    }
    out.flush();
    err.flush();
}

void print_report(const App& app, const DashboardEnv& env) {
    const std::uint64_t skipped = skipped_line_count(app.source);
    if (app.state.calls().empty() && app.state.runs().empty() && skipped == 0) return;
    LineWriter err(env.err_fd, env.give_up_writing);
    err.line("");
    for (const ReportLine& line : build_report(app.state, closing_text(program_standing(app.source)),
                                               shows_wall_time(app.source), FunctionOrder::FirstSeen, skipped)) {
        err.line(line.text);
    }
    err.flush();
}

Result<std::uint32_t> end_dashboard(App& app, Terminal& terminal, const DashboardEnv& env, const LoopEnd& end) {
    const TerminalRestore restored = terminal.close();
    {
        LineWriter err(env.err_fd, env.give_up_writing);
        if (!restored.restore) err.line("Failed to restore terminal: " + restored.restore.error().text());
        if (!restored.cursor) err.line("Failed to show the cursor: " + restored.cursor.error().text());
    }
    if (!end.status) {
        // Said on standard error, which may outlive the terminal (a file); the run then ends as
        // a hangup ends it, so that a launched program is not left behind.
        std::string line = error_line(end.status.error());
        if (!line.empty() && line.back() == '\n') line.pop_back();
        LineWriter err(env.err_fd, env.give_up_writing);
        err.line(line);
    }
    // A recording that failed to load, or changed while it was played: the error is the whole
    // report, told as a failed start is.
    if (end.source_failed) return *source_error(app.source);

    int terminate = end.signal;
    if (ProgramRun* program = app.source.program()) {
        // Ended by a signal: the program is stopped as the quit dialog would stop it.
        if (terminate != 0 && !program->exit_code()) request_stop(*program);
        await_exit(*program, env, terminate);
        if (terminate == 0) {
            await_output_readers(*program, env);
            print_output(*program, env);
        }
    }
    // Ended by SIGTERM or SIGHUP: no report (the terminal may be gone); the source is released by
    // the caller, which deletes a temporary events file. The JSON report, written after, counts
    // the events held by a pause and the time paused as any others.
    if (terminate != 0) {
        if (app.paused) {
            toggle_pause(app, Clock::now());
            set_clock(app, posix::wall_clock_seconds());
        }
        return 128u + static_cast<std::uint32_t>(terminate);
    }

    const std::uint32_t status = run_status(app.source);
    // Events held by a pause belong in the report as much as any others.
    if (app.paused) toggle_pause(app, Clock::now());
    const PollTime now = poll_time_now();
    if (app.source.program() != nullptr) {
        tick(app, now.wall, now.monotonic);  // the events written just before the program exited
    } else {
        // One more turn, no longer: a backlog being caught up on (a big file) stays where the
        // user stopped it, or q would wait for all of it.
        const Clock::time_point deadline = Clock::now() + intake_budget;
        tick(app, now.wall, now.monotonic, [deadline] { return Clock::now() < deadline; });
    }
    print_report(app, env);
    return status;
}

}  // namespace

Result<std::uint32_t> run_dashboard(App& app, Terminal& terminal, const DashboardEnv& env) {
    LoopEnd end = dashboard_loop(app, terminal, env);
    return end_dashboard(app, terminal, env, end);
}

Result<std::uint32_t> run_dashboard(App& app) {
    if (Status installed = install_dashboard_signals(); !installed) return installed.error();
    TerminalOptions options;
    options.mouse = app.mouse;
    // Events read from standard input leave the keys to the terminal itself.
    const EventsFile* events = app.source.events_file();
    options.keys_from_tty = events != nullptr && events->pipe && events->pipe->reads_standard_input();
    Result<std::unique_ptr<Terminal>> terminal = open_terminal(options);
    if (!terminal) return terminal.error().wrap("failed to initialize terminal");
    return run_dashboard(app, **terminal, DashboardEnv{});
}

}  // namespace vw
