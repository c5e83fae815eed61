// Plain lines: the loop that applies the events and prints their lines.
#include "main/plain_mode.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/run_control.hpp"
#include "main/error_report.hpp"
#include "main/line_writer.hpp"
#include "main/program_end.hpp"
#include "main/stop_signals.hpp"
#include "source/event_source.hpp"
#include "summary/run_report.hpp"
#include "summary/words.hpp"
#include "sys/posix.hpp"

namespace vw {

namespace {

// Plain lines of a launched program go to standard error after this, apart from its own output.
constexpr std::string_view program_prefix = "vorda  ";

// A stop signal ends any wait for a reader that does not read the lines (a stopped terminal, a
// pipe whose reader hangs), so that the run still ends and stops its program.
bool stopping() { return stop_signal() != 0; }

}  // namespace

bool apply_plain_line(std::string& out, Event&& event, WatchState& state, const LineDrain& drain) {
    // The event's texts and key move into the state and the line shows them from there, so that
    // a huge field is never copied for its line, and names the call or run as the state has it,
    // even a call that its own end compacted away.
    state.apply_event(std::move(event));
    // NOLINTNEXTLINE(bugprone-use-after-move): the line reads only the kind and figures, left as they were
    return append_plain_line(out, event, state, drain);
}

namespace {

// The running loop's printing side: applies events, writes their lines, remembers whether any
// line was written and whether the run must end early.
class PlainPrinter {
public:
    explicit PlainPrinter(bool program)
        : out_(program ? STDERR_FILENO : STDOUT_FILENO, stopping),
          prefix_(program ? program_prefix : std::string_view{}),
          // The line so far is the writer's own buffer: writing it out empties it.
          drain_([this](std::string&) { out_.flush(); }) {}

    // Applies and prints each event in order. False when the run must end now: a stop signal
    // arrived or the reader of the lines has gone.
    bool handle(std::vector<Event>& events, WatchState& state) {
        if (stop_signal() != 0) return false;  // a slice may bring no event at all
        for (Event& event : events) {
            if (stop_signal() != 0) return false;
            // Made in the writer's buffer: a line is not copied once more on its way out. A silent
            // event appends nothing, and drains nothing.
            std::string& line = out_.buffer();
            const std::size_t start = line.size();
            line.append(prefix_);
            if (apply_plain_line(line, std::move(event), state, drain_)) {
                out_.end_line();
                printed_any_ = true;
                if (out_.broken()) return false;
            } else if (line.size() != start) {
                line.resize(start);
            }
        }
        out_.flush();
        return !out_.broken();
    }

    bool printed_any() const { return printed_any_; }
    const LineWriter& out() const { return out_; }
    // Whether whoever reads the lines has gone, even while nothing is being printed.
    bool reader_gone() { return out_.check_reader(); }

private:
    LineWriter out_;
    std::string_view prefix_;
    LineDrain drain_;  // writes out the start of a line that shows a long text
    bool printed_any_ = false;
};

// The first line of the source that was not an event, told once on standard error, where
// everything vorda-watch says itself goes.
void tell_first_skipped_line(EventSource& source) {
    SkippedLines* skipped = skipped_lines(source);
    if (skipped == nullptr) return;
    if (std::optional<std::string> notice = skipped->take_notice()) {
        LineWriter err(STDERR_FILENO, stopping);
        err.line(*notice);
        err.flush();
    }
}

std::uint32_t interrupted_status(int sig) { return 128u + static_cast<std::uint32_t>(sig); }

// A launched program still running when the run ends early is stopped, as the dashboard's stop
// actions stop it, and awaited, so that it does not outlive vorda-watch and its events file is
// deleted only after it has ended. A typed Ctrl+C reached it already, with the rest of the
// terminal's foreground group: it is not interrupted a second time. Every later stop signal
// forces the stop.
void stop_launched_program(App& app) {
    ProgramRun* program = app.source.program();
    if (program == nullptr || program->check_exit()) return;
    if (stop_signal() != 0 && stop_signal_typed()) {
        program->set_stop_count(1);
    } else {
        request_stop(*program);
    }
    await_program_exit(*program, stop_signal_wait());
}

}  // namespace

Result<std::uint32_t> run_plain(App& app) {
    const bool program = app.source.kind() == SourceKind::ProgramRun;
    PlainPrinter printer(program);
    // The run ends before its source: a stop signal, the reader of the lines gone (a closed pipe,
    // ended quietly as a pipe's writer is), or a failed write (a full disk), which is an error.
    auto end_early = [&]() -> std::uint32_t {
        stop_launched_program(app);
        if (const int sig = stop_signal(); sig != 0) return interrupted_status(sig);
        if (const std::optional<int> error = printer.out().error()) {
            report_error(Error("can't write the output", posix::errno_text(*error)));
            // A launched program's status stays the program's own.
            return program ? run_status(app.source) : static_cast<std::uint32_t>(error_exit_status);
        }
        return interrupted_status(SIGPIPE);
    };

    // One turn's poll, taken in slices: a backlog (a big file, a recording played all at once)
    // as decoded events would take several times its size in memory. The state's clock is then
    // the source's, also when a stop signal cut the turn short: the report written after it
    // measures on the replay clock or the events' own.
    auto take_in = [&]() -> bool {
        const PollTime now = poll_time_now();
        const bool whole = poll_source_all(app.source, now, [&](SourcePoll& polled) {
            tell_first_skipped_line(app.source);
            return printer.handle(polled.events, app.state);
        });
        set_clock(app, now.wall);
        return whole;
    };

    // The first poll happens at once; the loop paces itself at ten turns a second.
    for (;;) {
        if (!take_in()) return end_early();
        // A replay whose recording changed under it ends with that error, as a failed load does.
        if (const Error* failed = source_error(app.source)) return *failed;
        if (source_ended(app.source)) break;
        if (printer.reader_gone()) return end_early();
        // A pipe wakes the loop as soon as it has more: its buffer fills in a moment.
        sleep_unless_stopped(std::chrono::milliseconds(100), source_wake_fd(app.source));
        if (stop_signal() != 0) return end_early();
    }

    // Whatever the program wrote just before it exited.
    if (program && !take_in()) return end_early();

    if (stop_signal() != 0) return end_early();
    const std::uint64_t skipped = skipped_line_count(app.source);
    if (printer.printed_any() || !app.state.calls().empty() || skipped > 0) {
        LineWriter err(STDERR_FILENO, stopping);
        err.line("");
        for (const ReportLine& line : build_report(app.state, closing_text(program_standing(app.source)),
                                                   shows_wall_time(app.source), FunctionOrder::FirstSeen, skipped)) {
            err.line(line.text);
        }
        err.flush();
    }
    return run_status(app.source);
}

}  // namespace vw
