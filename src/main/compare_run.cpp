// The --compare mode and the --baseline comparison.
#include "main/compare_run.hpp"

#include <signal.h>
#include <unistd.h>

#include <utility>

#include "app/app.hpp"
#include "app/run_control.hpp"
#include "kit/no_color.hpp"
#include "main/line_writer.hpp"
#include "main/report_json_file.hpp"
#include "main/run.hpp"
#include "main/stop_signals.hpp"
#include "source/agents_files.hpp"
#include "source/file_writes.hpp"
#include "sys/posix.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

// A JSON report is a few kilobytes per function; a file beyond this is a recording.
constexpr std::uint64_t report_size_limit = std::uint64_t{64} << 20;

// Handed to the source and the writers as their test for giving up, and asked after each batch of
// events, so one signal ends the reading as well as the writing.
bool stopping() { return stop_signal() != 0; }

// The recording played all at once into a state, as plain mode plays it with --speed 0.
Result<SideFigures> recording_side(const std::string& path) {
    RunConfig replay;
    replay.replay_file = path;
    replay.speed = 0;
    Result<EventSource> source = make_source(replay, false, stopping);
    if (!source) return source.error();
    const double clock = source_clock(*source, posix::wall_clock_seconds());
    App app(std::move(*source), clock);
    // Each turn applies every batch the poll delivers, in order, then moves the state's clock. The
    // figures are taken only after the source has ended.
    while (!source_ended(app.source)) {
        const PollTime now = poll_time_now();
        const bool whole = poll_source_all(app.source, now, [&](SourcePoll& polled) {
            for (Event& event : polled.events) app.state.apply_event(std::move(event));
            // Returning false breaks off the poll, which then shows as whole being false.
            return !stopping();
        });
        set_clock(app, now.wall);
        // Checked before the signal case, so a source that failed reports its own reason.
        if (const Error* failed = source_error(app.source)) return *failed;
        // Figures from half a recording would look like those of a shorter run, so a stop is an
        // error and not a partial result.
        if (!whole) return Error("can't read " + to_valid_utf8(path), "stopped by a signal");
    }
    return side_figures(app.state);
}

}  // namespace

// Tries the file as a JSON report first and plays it as a recording if it isn't one.
Result<SideFigures> load_side(const std::string& path) {
    const Result<std::uint64_t> size = posix::path_size(path);
    // A size that can't be read is no error yet: recording_side opens the path and reports what is
    // wrong. The limit is 64 MiB, and the read gets it as well, since a file can grow after it was
    // measured.
    if (size && *size <= report_size_limit) {
        if (std::optional<std::string> text = read_regular_file(path, report_size_limit);
            text && looks_like_report(*text)) {
            Result<SideFigures> side = side_figures_from_report(*text);
            // Once the text looks like a report, a failure is final; it is not tried again as a
            // recording.
            if (!side) return side.error().wrap("can't read " + to_valid_utf8(path));
            return side;
        }
    }
    return recording_side(path);
}

// Prints nothing and sets no exit status: the caller gets the text and whether a rule broke, and
// decides on both.
BaselineOutcome compare_with_baseline(const SideFigures& baseline, const SideFigures& head, const RunConfig& config,
                                      bool colour) {
    const Comparison comparison = compare_sides(baseline, head);
    const std::vector<RuleBreak> breaks = check_rules(comparison, config.fail_if);
    const std::string base_name = config.baseline.value_or("baseline");
    const std::vector<CompareLine> lines =
        comparison_lines(comparison, breaks, config.fail_if.size(), CompareNames{base_name, "this run"});
    return BaselineOutcome{comparison_text(lines, colour), !breaks.empty()};
}

// Needs config.compare to be set, as parse ensures for this mode.
Result<std::uint32_t> run_compare(const RunConfig& config) {
    // Comes before the files are read, because stopping relies on it during a long replay.
    if (Status installed = install_stop_signals(); !installed) return installed.error();
    if (config.report_json) {
        // An unwritable report path is refused here, before time is spent on playing two
        // recordings.
        if (Status writable = check_report_file(*config.report_json); !writable) return writable.error();
    }
    Result<SideFigures> base = load_side(config.compare->base);
    if (!base) return base.error();
    Result<SideFigures> head = load_side(config.compare->head);
    if (!head) return head.error();

    const Comparison comparison = compare_sides(*base, *head);
    const std::vector<RuleBreak> breaks = check_rules(comparison, config.fail_if);
    // Settled before any output, because the JSON report carries the status too.
    const std::uint32_t status = breaks.empty() ? 0u : rule_broken_status;
    const CompareNames names{config.compare->base, config.compare->head};
    if (config.report_json) {
        const std::string json = comparison_json(comparison, breaks, config.fail_if, names, status);
        // Written before the text, so a reader that closes standard output early doesn't cost the
        // JSON report.
        if (Status written = write_output(*config.report_json, json, stopping); !written) return written.error();
    }
    const bool colour = posix::is_terminal(STDOUT_FILENO) && !no_color();
    LineWriter out(STDOUT_FILENO, stopping);
    out.text(comparison_text(comparison_lines(comparison, breaks, config.fail_if.size(), names), colour));
    out.flush();
    // Asked before error(), so a closed pipe gives the status a shell shows for SIGPIPE (128 + 13
    // = 141 on Linux) and no message.
    if (out.closed()) return 128u + SIGPIPE;  // a reader that has gone ends it quietly
    if (const std::optional<int> error = out.error()) {
        return Error("can't write the output", posix::errno_text(*error));
    }
    return status;
}

}  // namespace vw
