// Plain lines: the message formats, the time of day, and the loop that prints them.
#include "main/plain_mode.hpp"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>


#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"
#include "app/program_stop.hpp"
#include "main/error_report.hpp"
#include "main/line_writer.hpp"
#include "main/program_end.hpp"
#include "main/stop_signals.hpp"
#include "source/posix.hpp"
#include "source/event_source.hpp"
#include "summary/run_report.hpp"

namespace vw {

namespace {

// Events taken from a replay at a time.
constexpr size_t kSlice = 4096;
// A step's result is shown up to this many characters.
constexpr size_t kResultChars = 80;
// Plain lines of a launched program go to standard error after this, apart from its own output.
constexpr std::string_view kProgramPrefix = "vorda  ";

// The first `count` characters (code points) of `text`, never splitting one.
std::string_view first_chars(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t i = 0; i < count && pos < text.size(); ++i) decode_utf8(text, pos);
    return text.substr(0, pos);
}

void append_number(std::string& out, std::uint64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// The call's function as plain lines name it: the newest call with the key, else the name it had
// before the event (when the event compacted it away), else the default.
void append_call_name(std::string& out, const Event& event, const WatchState& state,
                      std::optional<std::string_view> before) {
    if (const CallRecord* call = state.find_call(event.key)) {
        append_clean_text(out, short_name(call->function));
    } else if (before) {
        append_clean_text(out, short_name(*before));
    } else {
        out += default_function_name;
    }
}

void append_agent_name(std::string& out, const Event& event, const WatchState& state) {
    if (const AgentRun* run = state.find_run(event.key)) {
        append_clean_text(out, run->agent);
    } else {
        out += default_agent_name;
    }
}

// The run's task call, "task(name=text, ...)", each piece cleaned on its own.
void append_task_call(std::string& out, const Event& event, const WatchState& state) {
    const AgentRun* run = state.find_run(event.key);
    if (run == nullptr) return;
    append_clean_text(out, short_name(run->task));
    out += '(';
    for (size_t i = 0; i < run->inputs.size(); ++i) {
        if (i > 0) out += ", ";
        append_clean_text(out, run->inputs[i].first);
        out += '=';
        append_clean_text(out, run->inputs[i].second);
    }
    out += ')';
}

void append_cleaned_or(std::string& out, const std::optional<std::string>& text, std::string_view fallback) {
    if (text) {
        append_clean_text(out, *text);
    } else {
        out += fallback;
    }
}

// Appends the message for one event; false, with nothing appended, for the events that print
// nothing. Each piece goes straight into `out`: a replay prints hundreds of thousands of lines.
bool append_plain_message(std::string& out, const Event& event, const WatchState& state,
                          std::optional<std::string_view> function_before) {
    switch (event.kind) {
        case EventKind::CallStart:
        case EventKind::AgentReply:
        case EventKind::AgentTool:
            return false;
        case EventKind::CallAttempt:
            if (event.ok) return false;
            // "retry  {name}  attempt {n} rejected after {duration}: {problem or invalid}"
            out += "retry  ";
            append_call_name(out, event, state, function_before);
            out += "  attempt ";
            append_number(out, event.n);
            out += " rejected after ";
            out += format_duration(event.seconds);
            out += ": ";
            append_cleaned_or(out, event.problem, "invalid");
            return true;
        case EventKind::CallEnd:
            if (!event.ok) {
                // "FAIL   {name}  {error or failed}  ({duration})"
                out += "FAIL   ";
                append_call_name(out, event, state, function_before);
                out += "  ";
                append_cleaned_or(out, event.error, "failed");
                out += "  (";
                out += format_duration(event.seconds);
                out += ')';
                return true;
            }
            // "call   {name}  → {value}  (cached)" or "call   {name}  → {value}  ({duration}[, {n} attempts])"
            out += "call   ";
            append_call_name(out, event, state, function_before);
            out += "  → ";
            append_cleaned_or(out, event.value, "");
            if (event.cached) {
                out += "  (cached)";
                return true;
            }
            out += "  (";
            out += format_duration(event.seconds);
            if (event.attempts >= 2) {
                out += ", ";
                append_number(out, event.attempts);
                out += " attempts";
            }
            out += ')';
            return true;
        case EventKind::AgentStart:
            // "agent  {agent}  started {task}({name}={text}, ...)"
            out += "agent  ";
            append_agent_name(out, event, state);
            out += "  started ";
            append_task_call(out, event, state);
            return true;
        case EventKind::AgentStep:
            // "step   {agent}  #{n} {tool} {target}  {result, or DENIED and all of it}  ({duration})"
            out += "step   ";
            append_agent_name(out, event, state);
            out += "  #";
            append_number(out, event.n);
            out += ' ';
            append_clean_text(out, event.tool);
            out += ' ';
            append_clean_text(out, event.target);
            out += "  ";
            if (event.denied) {
                out += "DENIED ";
                append_clean_text(out, event.result);
            } else {
                append_clean_text(out, first_chars(event.result, kResultChars));
            }
            out += "  (";
            out += format_duration(event.seconds);
            out += ')';
            return true;
        case EventKind::AgentEnd:
            if (event.ok) {
                // "agent  {agent}  finished in {steps} steps → {value}"
                out += "agent  ";
                append_agent_name(out, event, state);
                out += "  finished in ";
                append_number(out, event.steps);
                out += " steps → ";
                append_cleaned_or(out, event.value, "");
                return true;
            }
            // "FAIL   {agent}  {error or failed}"
            out += "FAIL   ";
            append_agent_name(out, event, state);
            out += "  ";
            append_cleaned_or(out, event.error, "failed");
            return true;
    }
    return false;
}

// "{hh}:{mm}:{ss}  {message}" appended to `out`; false, with nothing appended, when the event
// prints nothing.
bool append_plain_line(std::string& out, const Event& event, const WatchState& state,
                       std::optional<std::string_view> function_before) {
    const size_t start = out.size();
    append_time_of_day(out, event.t);
    out += "  ";
    if (append_plain_message(out, event, state, function_before)) return true;
    out.resize(start);
    return false;
}

}  // namespace

std::optional<std::string> plain_message(const Event& event, const WatchState& state,
                                         std::optional<std::string_view> function_before) {
    std::string out;
    if (!append_plain_message(out, event, state, function_before)) return std::nullopt;
    return out;
}

std::optional<std::string> plain_line(const Event& event, const WatchState& state,
                                      std::optional<std::string_view> function_before) {
    std::string out;
    if (!append_plain_line(out, event, state, function_before)) return std::nullopt;
    return out;
}

namespace {

// Kinds that never print: their event is moved into the state instead of copied.
bool prints_nothing(const Event& event) {
    return event.kind == EventKind::CallStart || event.kind == EventKind::AgentReply ||
           event.kind == EventKind::AgentTool || (event.kind == EventKind::CallAttempt && event.ok);
}

}  // namespace

namespace {

// Applies the event, then appends its plain line to `out` (nothing for the events that print
// nothing); false when nothing was appended.
bool apply_plain_into(std::string& out, Event&& event, WatchState& state) {
    if (prints_nothing(event)) {
        state.apply_event(std::move(event));
        return false;
    }
    // The name a CallEnd's call had, should the end compact the call away.
    std::optional<std::string> before;
    if (event.kind == EventKind::CallEnd) {
        if (const CallRecord* call = state.find_call(event.key)) before = call->function;
    }
    state.apply_event(event);
    return append_plain_line(out, event, state, before);
}

}  // namespace

std::optional<std::string> apply_plain(Event&& event, WatchState& state) {
    std::string line;
    if (!apply_plain_into(line, std::move(event), state)) return std::nullopt;
    return line;
}

namespace {

// The running loop's printing side: applies events, writes their lines, remembers whether any
// line was written and whether the run must end early.
class PlainPrinter {
public:
    explicit PlainPrinter(bool program)
        : out_(program ? STDERR_FILENO : STDOUT_FILENO), prefix_(program ? kProgramPrefix : std::string_view{}) {}

    // Applies and prints each event in order. False when the run must end now: a stop signal
    // arrived or the reader of the lines has gone.
    bool handle(std::vector<Event>& events, WatchState& state) {
        for (Event& event : events) {
            if (stop_signal() != 0) return false;
            line_.clear();
            if (apply_plain_into(line_, std::move(event), state)) {
                out_.line(prefix_, line_);
                printed_any_ = true;
                if (out_.broken()) return false;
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
    std::string line_;  // reused from line to line
    bool printed_any_ = false;
};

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
    ProgramWait wait;
    wait.force_requests = [] { return stop_signal_count(); };
    wait.sleep = [](std::chrono::milliseconds d, unsigned seen) { sleep_unless_signalled(d, seen); };
    await_program_exit(*program, wait);
}

}  // namespace

std::uint32_t run_plain(App& app) {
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

    // One turn's poll, taken in slices: a replay played all at once hands out its whole recording
    // in one poll, which as decoded events would take several times the file's size in memory.
    auto take_in = [&]() -> bool {
        const PollTime now = poll_time_now();
        for (;;) {
            SourcePoll polled = poll_source(app.source, now, kSlice);
            const bool more = app.source.kind() == SourceKind::Replay && polled.events.size() == kSlice;
            if (!printer.handle(polled.events, app.state)) return false;
            if (!more) return true;
        }
    };

    // The first poll happens at once; the loop paces itself at ten turns a second.
    for (;;) {
        if (!take_in()) return end_early();
        app.state.set_now(wall_clock_seconds());
        if (source_ended(app.source)) break;
        if (printer.reader_gone()) return end_early();
        sleep_unless_stopped(std::chrono::milliseconds(100));
        if (stop_signal() != 0) return end_early();
    }

    if (program) {
        // Whatever the program wrote just before it exited.
        if (!take_in()) return end_early();
    } else if (const Replay* replay = app.source.replay()) {
        app.state.set_now(replay->clock);
    }

    if (stop_signal() != 0) return end_early();
    if (printer.printed_any() || !app.state.calls().empty()) {
        LineWriter err(STDERR_FILENO);
        err.line("");
        for (const ReportLine& line : build_report(app.state, closing_text(app.source), shows_wall_time(app.source))) {
            err.line(line.text);
        }
        err.flush();
    }
    return run_status(app.source);
}

}  // namespace vw
