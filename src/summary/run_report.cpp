// build_report: works on references to the state's records and formats only what it prints.
#include "summary/run_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "kit/columns.hpp"
#include "text/clean_text.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vw {

namespace {

// Maps a double onto an unsigned key in the IEEE 754 totalOrder
// (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN), so that sorting never meets a NaN.
uint64_t total_order_key(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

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
    if (!std::isfinite(v)) return "-";
    std::string s = fmt::format("{:.0f}%", v);
    if (s == "-0%") s = "0%";
    return s;
}

std::string duration_or_dash(const std::optional<double>& d) { return d ? format_duration(*d) : "-"; }

// A figure column: two spaces apart from the one before, right-aligned, never cut.
Column figure(std::string_view title, size_t width) {
    return Column{.title = title, .width = width, .gap = 2, .align = Align::Right, .fill = Fill::AtLeast};
}

void add(ReportLines& lines, std::string text, ReportStyle style = ReportStyle::Row) {
    lines.push_back(ReportLine{std::move(text), style, std::nullopt});
}

double run_duration(const AgentRun& run, double now) { return (run.outcome ? run.outcome->ended : now) - run.started; }

double call_duration(const CallRecord& call, double now) {
    return call.outcome ? call.outcome->seconds : now - call.started;
}

std::string group_text(const AgentRun& run) {
    // Each part cleaned on its own, so that a broken escape sequence in one cannot eat the other.
    std::string text = clean_text(run.agent);
    text += " · ";
    text += clean_text(short_name(run.task));
    return text;
}

// The calls table's column whose heading carries the sort mark, if the order has one.
std::optional<size_t> sorted_column(FunctionOrder order) {
    switch (order) {
        case FunctionOrder::FirstSeen: return std::nullopt;  // the report's own order
        case FunctionOrder::Calls: return 1;
        case FunctionOrder::Total: return 5;
        case FunctionOrder::P95: return 7;
        case FunctionOrder::Failures: return 4;
    }
    return std::nullopt;
}

void calls_table(ReportLines& lines, const WatchState& state, FunctionOrder order) {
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
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return total_order_key(a.f->total_seconds) > total_order_key(b.f->total_seconds);
        });
    } else {
        std::vector<const FunctionStats*> sorted;
        sorted.reserve(rows.size());
        for (const Row& r : rows) sorted.push_back(r.f);
        sort_functions(sorted, order);
        std::vector<Row> by_order;
        by_order.reserve(rows.size());
        for (const FunctionStats* f : sorted) by_order.push_back(Row{f, clean_text(short_name(f->name))});
        rows = std::move(by_order);
    }

    size_t w = 8;
    for (const auto& r : rows) w = std::max(w, char_count(r.label));
    w = std::min<size_t>(w, 28);

    const Columns cols({{.title = "FUNCTION", .width = w},
                        figure("CALLS", 5),
                        figure("CACHED", 6),
                        figure("RETRIES", 7),
                        figure("FAILED", 6),
                        figure("TOTAL", 8),
                        figure("MEAN", 7),
                        figure("P95", 7),
                        figure("MAX", 7),
                        figure("MODEL", 8)});
    add(lines, "", ReportStyle::Empty);
    add(lines, "CALLS", ReportStyle::Section);
    add(lines, cols.heading_text(sorted_column(order)), ReportStyle::Headings);

    for (const auto& r : rows) {
        const FunctionStats& f = *r.f;
        std::string text =
            cols.row({r.label, std::to_string(f.calls), std::to_string(f.cached), std::to_string(f.retries),
                      std::to_string(f.failed), format_duration(f.total_seconds), duration_or_dash(f.mean()),
                      duration_or_dash(f.p95()), duration_or_dash(f.max()), format_duration(f.model_seconds)});
        lines.push_back(ReportLine{std::move(text), f.failed > 0 ? ReportStyle::FailedRow : ReportStyle::Row,
                                   ReportRow{ReportRow::Kind::Function, f.name}});
    }
}

// The runs grouped by their text, in byte order of the texts; the totals are the clock's.
std::vector<ReportRunGroup> run_groups(const WatchState& state) {
    std::map<std::string, ReportRunGroup> by_text;  // byte order of the texts
    // Runs come in long stretches of one agent and task: such a run joins the group of the run
    // before it without its text made and looked up again (a third of a Summary rebuild for the
    // 1M-event recording in frame_bench).
    const AgentRun* previous = nullptr;
    ReportRunGroup* group = nullptr;
    for (const auto& run : state.runs()) {
        if (previous == nullptr || previous->agent != run.agent || previous->task != run.task) {
            std::string text = group_text(run);
            auto it = by_text.find(text);
            if (it == by_text.end()) it = by_text.emplace(text, ReportRunGroup{text, {}}).first;
            group = &it->second;
        }
        group->runs.push_back(&run);
        previous = &run;
    }
    std::vector<ReportRunGroup> groups;
    groups.reserve(by_text.size());
    for (auto& [text, g] : by_text) groups.push_back(std::move(g));
    return groups;
}

void runs_table(ReportLines& lines, const std::vector<ReportRunGroup>& run_groups, double now) {
    struct RunGroup {
        const ReportRunGroup* group;
        double total = 0;
    };
    std::vector<RunGroup> totals;
    totals.reserve(run_groups.size());
    for (const ReportRunGroup& g : run_groups) {
        RunGroup& t = totals.emplace_back(RunGroup{&g, 0});
        for (const AgentRun* run : g.runs) t.total += run_duration(*run, now);
    }
    std::vector<RunGroup*> groups;
    groups.reserve(totals.size());
    for (auto& g : totals) groups.push_back(&g);
    std::stable_sort(groups.begin(), groups.end(), [](const RunGroup* a, const RunGroup* b) {
        return total_order_key(a->total) > total_order_key(b->total);
    });

    size_t w = 4;
    for (const auto* g : groups) w = std::max(w, char_count(g->group->text));
    w = std::min<size_t>(w, 36);
    const Columns cols({{.title = "AGENT · TASK", .width = w},
                        figure("RUNS", 4),
                        figure("STEPS", 5),
                        figure("FAILED", 6),
                        figure("TOTAL", 8),
                        figure("MAX", 8),
                        figure("MODEL", 8),
                        figure("TOOLS", 8)});
    add(lines, "", ReportStyle::Empty);
    add(lines, "AGENT RUNS", ReportStyle::Section);
    add(lines, cols.heading_text(), ReportStyle::Headings);

    for (const auto* g : groups) {
        uint64_t steps = 0;
        uint64_t failed = 0;
        double longest = 0;
        double model = 0;
        double tools = 0;
        bool timed = true;  // every run has its model time apart
        for (const AgentRun* run : g->group->runs) {
            steps += run->outcome ? run->outcome->steps : run->steps.size();
            if (run->outcome && !run->outcome->ok) ++failed;
            const double d = run_duration(*run, now);
            if (d > longest) longest = d;
            if (run->model_rounds == 0) timed = false;
            model += run->model_seconds;
            tools += run->tool_seconds;
        }
        std::string text = cols.row({g->group->text, std::to_string(g->group->runs.size()), std::to_string(steps),
                                     std::to_string(failed), format_duration(g->total), format_duration(longest),
                                     timed ? format_duration(model) : std::string("-"),
                                     timed ? format_duration(tools) : std::string("-")});
        lines.push_back(ReportLine{std::move(text), failed > 0 ? ReportStyle::FailedRow : ReportStyle::Row,
                                   ReportRow{ReportRow::Kind::Run, g->group->runs.front()->key}});
    }
}

void tools_table(ReportLines& lines, const WatchState& state) {
    struct Tool {
        std::string_view name;
        uint64_t count = 0;
        double total = 0;
        double longest = 0;
    };
    std::map<std::string_view, Tool> by_name;  // byte order; views into the state's steps
    for (const auto& run : state.runs()) {
        if (run.model_rounds == 0) continue;  // model and tool times are not known apart
        for (const auto& step : run.steps) {
            if (step.tool == "reply" || step.tool == "finish") continue;
            Tool& t = by_name[step.tool];
            t.name = step.tool;
            ++t.count;
            t.total += step.seconds;
            if (step.seconds > t.longest) t.longest = step.seconds;
        }
    }
    if (by_name.empty()) return;
    std::vector<const Tool*> tools;
    tools.reserve(by_name.size());
    for (const auto& [name, t] : by_name) tools.push_back(&t);
    std::stable_sort(tools.begin(), tools.end(), [](const Tool* a, const Tool* b) {
        return total_order_key(a->total) > total_order_key(b->total);
    });

    const Columns cols(
        {{.title = "TOOL", .width = 8}, figure("CALLS", 5), figure("TOTAL", 8), figure("MEAN", 8), figure("MAX", 8)});
    add(lines, "", ReportStyle::Empty);
    add(lines, "AGENT TOOLS", ReportStyle::Section);
    add(lines, cols.heading_text(), ReportStyle::Headings);

    for (const Tool* t : tools) {
        add(lines, cols.row({t->name, std::to_string(t->count), format_duration(t->total),
                             format_duration(t->total / static_cast<double>(t->count)), format_duration(t->longest)}));
    }
}

void closing_lines(ReportLines& lines, const WatchState& state, double model, bool show_wall_time, double wall) {
    const BusyTime busy = state.busy_time();
    const double now = state.now();
    add(lines, "", ReportStyle::Empty);

    if (show_wall_time) {
        const std::string share = wall > 0 ? whole_percent(100.0 * busy.union_seconds / wall) : "-";
        add(lines, fmt::format("In vorda:      {} of {} wall time ({})", format_duration(busy.union_seconds),
                               format_duration(wall), share));
    }

    if (model > 0) {
        const std::string share = busy.sum_seconds > 0 ? whole_percent(100.0 * model / busy.sum_seconds) : "-";
        add(lines, fmt::format("Model time:    {}, {} of the time in calls and runs", format_duration(model), share));
    }

    if (busy.union_seconds > 0 && busy.sum_seconds > 1.05 * busy.union_seconds) {
        add(lines, fmt::format("Concurrency:   overlapped {:.1f}x on average (vorda.map or threads)",
                               busy.sum_seconds / busy.union_seconds));
    }

    // The longest call or run; among equal ones the last in the walk (calls, then runs).
    const CallRecord* slow_call = nullptr;
    const AgentRun* slow_run = nullptr;
    double slowest = 0;
    bool found = false;
    auto better = [&](double d) { return !found || d >= slowest || std::isnan(slowest); };
    for (const auto& call : state.calls()) {
        const double d = call_duration(call, now);
        if (better(d)) {
            slow_call = &call;
            slow_run = nullptr;
            slowest = d;
            found = true;
        }
    }
    for (const auto& run : state.runs()) {
        const double d = run_duration(run, now);
        if (better(d)) {
            slow_call = nullptr;
            slow_run = &run;
            slowest = d;
            found = true;
        }
    }
    if (found) {
        const std::string label = slow_run ? group_text(*slow_run) : clean_text(short_name(slow_call->function));
        add(lines, fmt::format("Slowest:       {} took {}", label, format_duration(slowest)));
    }

    if (state.dropped_calls() > 0) {
        add(lines, fmt::format("(The {} oldest calls are counted but no longer listed.)", state.dropped_calls()),
            ReportStyle::Note);
    }
}

}  // namespace

ReportBasis report_basis(const WatchState& state, FunctionOrder order) {
    ReportBasis basis;
    if (state.functions().empty() && state.runs().empty()) return basis;
    calls_table(basis.calls, state, order);
    if (!state.runs().empty()) {
        basis.groups = run_groups(state);
        tools_table(basis.tools, state);
    }
    for (const auto& f : state.functions()) basis.model_seconds += f.model_seconds;
    for (const auto& run : state.runs()) {
        if (run.model_rounds != 0) basis.model_seconds += run.model_seconds;
    }
    return basis;
}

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

ReportLines build_report(const WatchState& state, std::string_view suffix, bool show_wall_time, FunctionOrder order,
                         std::uint64_t skipped_lines) {
    return build_report(report_basis(state, order), state, suffix, show_wall_time, skipped_lines);
}

ReportLines build_report(const ReportBasis& basis, const WatchState& state, std::string_view suffix,
                         bool show_wall_time, std::uint64_t skipped_lines) {
    ReportLines lines;
    const auto first = state.first_time();
    const double wall = first ? std::max(state.now(), state.last_time()) - *first : 0.0;
    add(lines, report_head(state, wall, suffix, show_wall_time), ReportStyle::Head);

    if (state.functions().empty() && state.runs().empty()) {
        add(lines, "No vorda calls or agent runs yet.", ReportStyle::Note);
    } else {
        lines.insert(lines.end(), basis.calls.begin(), basis.calls.end());
        if (!state.runs().empty()) {
            runs_table(lines, basis.groups, state.now());
            lines.insert(lines.end(), basis.tools.begin(), basis.tools.end());
        }
        closing_lines(lines, state, basis.model_seconds, show_wall_time, wall);
    }
    if (skipped_lines > 0) add(lines, skipped_lines_text(skipped_lines), ReportStyle::Note);
    return lines;
}

std::string report_text(const ReportLines& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l.text;
        out += '\n';
    }
    return out;
}

}  // namespace vw
