// build_report: works on references to the state's records and formats only what it prints.
#include "summary/run_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "kit/columns.hpp"
#include "summary/report_figures.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/total_order.hpp"
#include "text/utf8.hpp"
#include "text/width.hpp"

namespace vw {

namespace {

// Counts code points, not bytes or screen cells: "é" in its two-byte form counts as 1. decode_utf8
// moves pos past what it read, and the loop ends only because of that. The tables use it to size
// their name columns.
size_t char_count(std::string_view s) {
    size_t n = 0;
    size_t pos = 0;
    while (pos < s.size()) {
        decode_utf8(s, pos);
        ++n;
    }
    return n;
}

// "{:.0}%" of an already scaled percentage; "-" when there is no sensible figure.
std::string whole_percent(double v) {
    // Infinity and NaN would otherwise be printed as words before the percent sign.
    if (!std::isfinite(v)) return "-";
    std::string s = fmt::format("{:.0f}%", v);
    // A tiny negative value such as -0.2 rounds to "-0%", so the sign is dropped.
    if (s == "-0%") s = "0%";
    return s;
}

std::string duration_or_dash(const std::optional<double>& d) { return d ? format_duration(*d) : "-"; }

// A figure column: two spaces apart from the one before, right-aligned, never cut. An optional one
// is left out of a table laid out to a width too small for it.
Column figure(std::string_view title, size_t width, bool optional = true) {
    return Column{
        .title = title, .width = width, .gap = 2, .align = Align::Right, .fill = Fill::AtLeast, .optional = optional};
}

using Cells = std::vector<std::string>;

// A table's columns, laid out to `width` cells when it is not 0: each then as wide as its widest
// text, so that the optional ones that cannot stand whole are left out. Without a width the
// columns keep their fields, as the printed report has them.
Columns table_columns(std::vector<Column> cols, const std::vector<Cells>& rows, size_t width) {
    if (width > 0) {
        // Starts at 1 because the first column, the name, keeps the width its table chose. The
        // title's byte length serves as its width in cells, which holds as long as the headings
        // after the first column are plain ASCII.
        for (size_t i = 1; i < cols.size(); ++i) {
            size_t w = cols[i].title.size();
            for (const Cells& r : rows) w = std::max(w, text_width(clean_text(r[i])));
            cols[i].want = w;
        }
    }
    return Columns(std::move(cols), width);
}

// Appends the cells from left to right, cell i into column i, so a row must list its cells in the
// order of the table's columns and have no more cells than columns.
std::string row_text(const Columns& cols, const Cells& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) cols.put(out, i, cells[i]);
    return out;
}

// For lines that stand for no function or run. The calls and runs tables push their rows directly,
// since those carry a ReportRow.
void add(ReportLines& lines, std::string text, ReportStyle style = ReportStyle::Row) {
    lines.push_back(ReportLine{std::move(text), style, std::nullopt});
}

// The calls table's column whose heading carries the sort mark, if the order has one.
std::optional<size_t> sorted_column(FunctionOrder order) {
    // The numbers are positions in the column list of calls_table, counted from FUNCTION as 0:
    // CALLS is 1, FAILED 4, TOTAL 5 and P95 7. Moving, adding or removing a column there means
    // changing them here.
    switch (order) {
        case FunctionOrder::FirstSeen: return std::nullopt;  // the report's own order
        case FunctionOrder::Calls: return 1;
        case FunctionOrder::Total: return 5;
        case FunctionOrder::P95: return 7;
        case FunctionOrder::Failures: return 4;
    }
    // Reached only for a value that no case names; the headings then carry no mark.
    return std::nullopt;
}

// Collects the functions with finished calls, sorts them, formats all cells, and only then lays
// out the columns, because with a width the layout depends on the widest cell. Nothing is added,
// not even the section title, when no function has a finished call.
void calls_table(ReportLines& lines, const WatchState& state, FunctionOrder order, size_t width) {
    struct Row {
        const FunctionStats* f;
        std::string label;  // cleaned short name
    };
    std::vector<Row> rows;
    for (const auto& f : state.functions()) {
        if (f.calls > 0) rows.push_back(Row{&f, clean_text(short_name(f.name))});
    }
    if (rows.empty()) return;
    if (order == FunctionOrder::FirstSeen) {
        // Largest total first; the stable sort leaves functions with equal totals in the state's
        // order. Comparing keys instead of raw doubles matters because a NaN under a plain
        // comparison would break the strict ordering that the sort requires.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return total_order_key(a.f->total_seconds) > total_order_key(b.f->total_seconds);
        });
    } else {
        // sort_functions works on bare pointers, so the rows are taken apart, sorted and built
        // again with their labels. The pointers refer to the state's own records, which must stay
        // in place while the table is built.
        std::vector<const FunctionStats*> sorted;
        sorted.reserve(rows.size());
        for (const Row& r : rows) sorted.push_back(r.f);
        sort_functions(sorted, order);
        std::vector<Row> by_order;
        by_order.reserve(rows.size());
        for (const FunctionStats* f : sorted) by_order.push_back(Row{f, clean_text(short_name(f->name))});
        rows = std::move(by_order);
    }

    // The name column follows the longest label but stays between 8 and 28: a longest label of 5
    // characters gives 8, one of 20 gives 20, and one of 40 gives 28.
    size_t w = 8;
    for (const auto& r : rows) w = std::max(w, char_count(r.label));
    w = std::min<size_t>(w, 28);

    std::vector<Cells> cells;
    cells.reserve(rows.size());
    // Ten cells in the order of the ten columns below. cells[i] belongs to rows[i], and the last
    // loop relies on that when it picks the style and the row's identity.
    for (const auto& r : rows) {
        const FunctionStats& f = *r.f;
        cells.push_back({r.label, std::to_string(f.calls), std::to_string(f.cached), std::to_string(f.retries),
                         std::to_string(f.failed), format_duration(f.total_seconds), duration_or_dash(f.mean()),
                         duration_or_dash(f.p95()), duration_or_dash(f.max()), format_duration(f.model_seconds)});
    }
    const Columns cols = table_columns({{.title = "FUNCTION", .width = w},
                                        figure("CALLS", 5, false),
                                        figure("CACHED", 6),
                                        figure("RETRIES", 7),
                                        figure("FAILED", 6, false),
                                        figure("TOTAL", 8, false),
                                        figure("MEAN", 7),
                                        figure("P95", 7),
                                        figure("MAX", 7),
                                        figure("MODEL", 8)},
                                       cells, width);
    add(lines, "", ReportStyle::Empty);
    add(lines, "CALLS", ReportStyle::Section);
    add(lines, cols.heading_text(sorted_column(order)), ReportStyle::Headings);

    for (size_t i = 0; i < rows.size(); ++i) {
        const FunctionStats& f = *rows[i].f;
        // The row carries the full name, not the label, since different functions can share a
        // short name and the label is altered by cleaning.
        lines.push_back(ReportLine{row_text(cols, cells[i]), f.failed > 0 ? ReportStyle::FailedRow : ReportStyle::Row,
                                   ReportRow{ReportRow::Kind::Function, f.name}});
    }
}

// Called only when the state has runs, so it prints its headings without checking for an empty
// table. It is kept out of ReportBasis because a running run counts its duration so far, so these
// figures change with the clock even when no event arrives.
void runs_table(ReportLines& lines, const WatchState& state, size_t width) {
    const std::vector<RunGroupFigures> groups = run_group_rows(state);
    size_t w = 4;
    for (const RunGroupFigures& g : groups) w = std::max(w, char_count(g.text));
    // At least 4 and at most 36, wider than the calls table allows because the text holds both
    // agent and task.
    w = std::min<size_t>(w, 36);
    std::vector<Cells> cells;
    cells.reserve(groups.size());
    for (const RunGroupFigures& g : groups) {
        cells.push_back({g.text, std::to_string(g.runs), std::to_string(g.steps), std::to_string(g.failed),
                         format_duration(g.total_seconds), format_duration(g.max_seconds),
                         duration_or_dash(g.model_seconds), duration_or_dash(g.tool_seconds)});
    }
    const Columns cols = table_columns({{.title = "AGENT · TASK", .width = w},
                                        figure("RUNS", 4, false),
                                        figure("STEPS", 5),
                                        figure("FAILED", 6, false),
                                        figure("TOTAL", 8, false),
                                        figure("MAX", 8),
                                        figure("MODEL", 8),
                                        figure("TOOLS", 8)},
                                       cells, width);
    add(lines, "", ReportStyle::Empty);
    add(lines, "AGENT RUNS", ReportStyle::Section);
    add(lines, cols.heading_text(), ReportStyle::Headings);

    for (size_t i = 0; i < groups.size(); ++i) {
        const RunGroupFigures& g = groups[i];
        // A group has no key of its own, so its first run's key stands for it. One failure
        // anywhere in the group is enough to mark the row as failed.
        lines.push_back(ReportLine{row_text(cols, cells[i]), g.failed > 0 ? ReportStyle::FailedRow : ReportStyle::Row,
                                   ReportRow{ReportRow::Kind::Run, g.first->key}});
    }
}

// Runs may have used no tools, so an empty list leaves out the whole section. The rows go through
// add and thus point to no function or run.
void tools_table(ReportLines& lines, const WatchState& state, size_t width) {
    const std::vector<ToolFigures> tools = tool_rows(state);
    if (tools.empty()) return;
    std::vector<Cells> cells;
    cells.reserve(tools.size());
    for (const ToolFigures& t : tools) {
        cells.push_back({std::string(t.tool), std::to_string(t.calls), format_duration(t.total_seconds),
                         format_duration(t.mean_seconds()), format_duration(t.max_seconds)});
    }
    const Columns cols = table_columns({{.title = "TOOL", .width = 8},
                                        figure("CALLS", 5, false),
                                        figure("TOTAL", 8, false),
                                        figure("MEAN", 8),
                                        figure("MAX", 8)},
                                       cells, width);
    add(lines, "", ReportStyle::Empty);
    add(lines, "AGENT TOOLS", ReportStyle::Section);
    add(lines, cols.heading_text(), ReportStyle::Headings);
    for (const Cells& c : cells) add(lines, row_text(cols, c));
}

// The printed report's problem column (a line as long as the calls table's); on a screen the
// column takes what the others leave.
constexpr size_t problem_column_width = 64;
// The problems listed one by one, the largest first; the JSON report has every one.
constexpr size_t problem_rows_shown = 10;

// Shows the largest groups one by one and folds everything else into a final row: the groups past
// the limit and those the state had no room to keep apart. Problem groups arrive sorted from
// problem_rows, so the first ones are those that took the most time.
void problems_table(ReportLines& lines, const WatchState& state, size_t width) {
    const std::vector<ProblemRow> rows = problem_rows(state);
    const ProblemFigures& others = state.problems().others();
    // others can hold a count while no group is listed, so both must be empty before the section
    // is skipped.
    if (rows.empty() && others.count == 0) return;
    struct Row {
        Cells cells;
        bool raised = false;
    };
    std::vector<Row> table;
    // At most 10 groups are listed, fewer when there are fewer; the reserve adds one place for the
    // row that sums up the rest.
    const std::size_t shown = std::min(rows.size(), problem_rows_shown);
    table.reserve(shown + 1);
    for (const ProblemRow& r : std::span(rows).first(shown)) {
        table.push_back(Row{{clean_text(short_name(r.key->function)), std::to_string(r.figures->count),
                             format_duration(r.figures->seconds), clean_text(problem_text(*r.key))},
                            r.key->kind == ProblemKind::Raised});
    }
    // The rest in one row: a run with a thousand different error texts keeps a short report.
    std::uint64_t rest_count = others.count;
    double rest_seconds = others.seconds;
    // With 13 groups, 10 are listed and the last 3 are added here to what others already holds.
    // When every group is listed the subspan is empty and only others remains.
    for (const ProblemRow& r : std::span(rows).subspan(shown)) {
        rest_count += r.figures->count;
        rest_seconds += r.figures->seconds;
    }
    if (rest_count > 0) {
        // The first text gives the number of groups left out, 13 - 10 = 3 for 13 groups, while the
        // row's count column adds up their occurrences. The second text applies when every group
        // is listed and the rest comes from others alone.
        const std::string what = shown < rows.size()
                                     ? fmt::format("{} more problems, listed in the JSON report", rows.size() - shown)
                                     : fmt::format("texts beyond the first {}, together", problem_group_limit);
        table.push_back(Row{{"…", std::to_string(rest_count), format_duration(rest_seconds), what}, false});
    }
    // w is counted in characters, like the name columns of the other tables, and text in screen
    // cells, since it becomes the width that the problem column asks for.
    size_t w = 8;
    size_t text = 0;
    std::vector<Cells> cells;
    cells.reserve(table.size());
    for (const Row& r : table) {
        w = std::max(w, char_count(r.cells[0]));
        text = std::max(text, text_width(r.cells[3]));
        cells.push_back(r.cells);
    }
    w = std::min<size_t>(w, 28);
    // The problem comes last, cut at the edge: the figures before it stand whole.
    std::vector<Column> wanted{{.title = "FUNCTION", .width = w},
                               figure("COUNT", 5, false),
                               figure("TOTAL", 8, false),
                               {.title = "PROBLEM", .width = width > 0 ? 12 : problem_column_width, .gap = 2}};
    // Only a screen layout shares out the free space; the printed report keeps the fixed field
    // given above.
    if (width > 0) {
        wanted.back().share = 1;
        wanted.back().want = text;
    }
    const Columns cols = table_columns(std::move(wanted), cells, width);
    add(lines, "", ReportStyle::Empty);
    add(lines, "PROBLEMS", ReportStyle::Section);
    // The problem's column is padded to its width: the lines end where their texts do.
    const auto trimmed = [](std::string line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    };
    add(lines, trimmed(cols.heading_text()), ReportStyle::Headings);
    for (const Row& r : table) {
        // Only groups of raised errors are marked as failed. Rejected attempts and the row for the
        // rest keep the plain style, even if raised errors are among those summed up.
        add(lines, trimmed(row_text(cols, r.cells)), r.raised ? ReportStyle::FailedRow : ReportStyle::Row);
    }
}

// Adds each line only when its figure says something, so a short run may end with few of them. The
// model time and the wall time are handed in by build_report; the busy time is read from the state
// here, at its present clock.
void closing_lines(ReportLines& lines, const WatchState& state, double model, bool show_wall_time, double wall) {
    const BusyTime busy = state.busy_time();
    add(lines, "", ReportStyle::Empty);

    if (show_wall_time) {
        // Uses the union, so overlapping calls count once: 30 s covered in 40 s of wall time gives
        // 75%. Without wall time the share is a dash, which avoids a division by zero.
        const std::string share = wall > 0 ? whole_percent(100.0 * busy.union_seconds / wall) : "-";
        add(lines, fmt::format("In vorda:      {} of {} wall time ({})", format_duration(busy.union_seconds),
                               format_duration(wall), share));
    }

    if (model > 0) {
        // Measured against the summed time, not the union, because model time also adds up across
        // overlapping calls: 6 s of model time in 8 s of calls gives 75%, even if those calls
        // covered only 4 s.
        const std::string share = busy.sum_seconds > 0 ? whole_percent(100.0 * model / busy.sum_seconds) : "-";
        add(lines, fmt::format("Model time:    {}, {} of the time in calls and runs", format_duration(model), share));
    }

    // The margin of 5% keeps slight overlaps from being reported: with 10 s covered, a sum of 10.4
    // s adds no line, while 15 s prints 1.5x. The check on the union also guards the division.
    if (busy.union_seconds > 0 && busy.sum_seconds > 1.05 * busy.union_seconds) {
        add(lines, fmt::format("Concurrency:   overlapped {:.1f}x on average (vorda.map or threads)",
                               busy.sum_seconds / busy.union_seconds));
    }

    // The longest call or run; among equal ones the last in a walk over the calls, then the runs.
    if (const std::optional<Slowest> slow = state.slowest()) {
        // A set run pointer means the slowest entry is a run; only without one is the function
        // name of a call used.
        const std::string label = slow->run ? group_text(*slow->run) : clean_text(short_name(slow->call_function()));
        add(lines, fmt::format("Slowest:       {} took {}", label, format_duration(slow->seconds)));
    }

    if (state.dropped_calls() > 0) {
        add(lines, fmt::format("(The {} oldest calls are counted but no longer listed.)", state.dropped_calls()),
            ReportStyle::Note);
    }
}

}  // namespace

// Formats the parts that stay the same until the state changes, so build_report can reuse them at
// a later clock. A state without functions and runs gives empty tables, and build_report tests the
// same condition to print its note instead.
ReportBasis report_basis(const WatchState& state, FunctionOrder order, std::size_t width) {
    ReportBasis basis;
    // Stored before the early return and kept for build_report, which lays out the runs table
    // itself and must use the same width as the tables made here.
    basis.width = width;
    if (state.functions().empty() && state.runs().empty()) return basis;
    calls_table(basis.calls, state, order, width);
    // Tools are taken from the steps of agent runs, so without runs there is nothing to collect.
    if (!state.runs().empty()) tools_table(basis.tools, state, width);
    problems_table(basis.problems, state, width);
    basis.model_seconds = state.model_seconds();
    return basis;
}

// wall_seconds is used only in the wall-time form. The other form counts the calls still listed,
// not every call seen, and picks singular or plural for each number: "1 call, 2 agent runs".
std::string report_head(const WatchState& state, double wall_seconds, std::string_view suffix, bool show_wall_time) {
    if (show_wall_time) return fmt::format("vorda watch: {} wall time{}", format_duration(wall_seconds), suffix);
    const size_t calls = state.calls().size();
    const size_t runs = state.runs().size();
    return fmt::format("vorda watch: {} {}, {} {}{}", calls, calls == 1 ? "call" : "calls", runs,
                       runs == 1 ? "agent run" : "agent runs", suffix);
}

std::string skipped_lines_text(std::uint64_t count) {
    return count == 1 ? std::string("Skipped:       1 line that was not a vorda event")
                      : fmt::format("Skipped:       {} lines that were not vorda events", count);
}

// Builds a basis for this one report and passes it on, so both overloads give the same lines for
// the same state and width.
ReportLines build_report(const WatchState& state, std::string_view suffix, bool show_wall_time, FunctionOrder order,
                         std::uint64_t skipped_lines, std::size_t width) {
    return build_report(report_basis(state, order, width), state, suffix, show_wall_time, skipped_lines);
}

// Puts the stored tables together with the parts that depend on the clock: the head, the runs
// table and the closing lines. The basis must come from this same state, unchanged since, or its
// tables would disagree with the lines made here.
ReportLines build_report(const ReportBasis& basis, const WatchState& state, std::string_view suffix,
                         bool show_wall_time, std::uint64_t skipped_lines) {
    ReportLines lines;
    const auto first = state.first_time();
    // The later of the clock and the last event ends the span, so an event stamped ahead of the
    // clock cannot shorten it: first 100, now 104 and last 105 give 5 s. Before any event the wall
    // time is 0.
    const double wall = first ? std::max(state.now(), state.last_time()) - *first : 0.0;
    add(lines, report_head(state, wall, suffix, show_wall_time), ReportStyle::Head);

    if (state.functions().empty() && state.runs().empty()) {
        add(lines, "No vorda calls or agent runs yet.", ReportStyle::Note);
    } else {
        // The stored lines are copied, not moved, so the same basis can serve further reports.
        lines.insert(lines.end(), basis.calls.begin(), basis.calls.end());
        if (!state.runs().empty()) {
            runs_table(lines, state, basis.width);
            lines.insert(lines.end(), basis.tools.begin(), basis.tools.end());
        }
        lines.insert(lines.end(), basis.problems.begin(), basis.problems.end());
        closing_lines(lines, state, basis.model_seconds, show_wall_time, wall);
    }
    // Outside the branches above, so skipped lines are reported even when the source held no vorda
    // events at all.
    if (skipped_lines > 0) add(lines, skipped_lines_text(skipped_lines), ReportStyle::Note);
    return lines;
}

}  // namespace vw
