// report_figures: works on references to the state's records and kept figures; nothing is
// formatted here.
#include "summary/report_figures.hpp"

#include <algorithm>
#include <utility>

#include "text/clean_text.hpp"
#include "text/total_order.hpp"

namespace vw {

namespace {

// Functions without a call get no row. Each row points at the state's own stats, so it holds only
// while those records stay in place.
std::vector<FunctionFigures> function_rows(const WatchState& state) {
    std::vector<FunctionFigures> rows;
    for (const auto& f : state.functions()) {
        if (f.calls > 0) rows.push_back(FunctionFigures{&f, clean_text(short_name(f.name))});
    }
    // Comparing integer keys instead of doubles keeps the order strict even for a NaN, which would
    // break the sort's precondition; ties stay in the state's order.
    std::stable_sort(rows.begin(), rows.end(), [](const FunctionFigures& a, const FunctionFigures& b) {
        return total_order_key(a.stats->total_seconds) > total_order_key(b.stats->total_seconds);
    });
    return rows;
}

}  // namespace

// The sums and the longest time are taken at the state's current time, read once so that all
// groups are measured at the same instant.
std::vector<RunGroupFigures> run_group_rows(const WatchState& state) {
    const double now = state.now();
    std::vector<RunGroupFigures> groups;
    groups.reserve(state.run_groups().groups().size());
    for (const auto& [text, g] : state.run_groups().groups()) {  // byte order of the texts
        RunGroupFigures f;
        f.text = g.text;
        // Read without a check, so a group must hold at least one run.
        f.first = g.runs.begin()->second;
        f.runs = g.runs.size();
        f.total_seconds = g.total(now);
        f.max_seconds = g.longest(now);
        f.steps = g.steps;
        f.failed = g.failed;
        // With even one untimed run the sums would cover only part of the group, so both are left
        // unset.
        if (g.untimed == 0) {  // every run has its model time apart
            f.model_seconds = g.model_seconds.sum(now);
            f.tool_seconds = g.tool_seconds.sum(now);
        }
        groups.push_back(std::move(f));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const RunGroupFigures& a, const RunGroupFigures& b) {
        return total_order_key(a.total_seconds) > total_order_key(b.total_seconds);
    });
    return groups;
}

std::vector<ToolFigures> tool_rows(const WatchState& state) {
    std::vector<ToolFigures> tools;
    for (const auto& [name, t] : state.tool_tallies().tools()) {  // byte order
        tools.push_back(ToolFigures{name, t.count, t.total(), t.longest});
    }
    std::stable_sort(tools.begin(), tools.end(), [](const ToolFigures& a, const ToolFigures& b) {
        return total_order_key(a.total_seconds) > total_order_key(b.total_seconds);
    });
    return tools;
}

// A missing text gets a fixed wording, but an empty one counts as present. For a kind other than
// Rejected, "bad reply" becomes "VordaError: bad reply", while a text that already starts so is
// returned unchanged.
std::string problem_text(const ProblemKey& key) {
    if (key.kind == ProblemKind::Rejected) return key.text.value_or("rejected");
    if (!key.text) return "raised VordaError";
    // The library's own text often names the error already.
    constexpr std::string_view prefix = "VordaError: ";
    return key.text->starts_with(prefix) ? *key.text : std::string(prefix) + *key.text;
}

std::vector<ProblemRow> problem_rows(const WatchState& state) {
    std::vector<ProblemRow> rows;
    rows.reserve(state.problems().groups().size());
    // The binding is by reference, so the stored addresses are those of the map's entries, not of
    // loop copies.
    for (const auto& [key, figures] : state.problems().groups()) rows.push_back(ProblemRow{&key, &figures});
    // The map's order breaks the ties that remain.
    std::stable_sort(rows.begin(), rows.end(), [](const ProblemRow& a, const ProblemRow& b) {
        // Time weighs before count: one problem of 4 s precedes nine totalling 2 s, and at 2 s
        // each a count of 9 precedes 3.
        const std::int64_t ta = total_order_key(a.figures->seconds);
        const std::int64_t tb = total_order_key(b.figures->seconds);
        if (ta != tb) return ta > tb;
        return a.figures->count > b.figures->count;
    });
    return rows;
}

ReportFigures report_figures(const WatchState& state) {
    ReportFigures f;
    const auto first = state.first_time();
    // The later of the clock and the last event ends the span: first 10, last 25 and now 22 give
    // 15 s. Without a first time it is 0.
    f.wall_seconds = first ? std::max(state.now(), state.last_time()) - *first : 0.0;
    f.busy = state.busy_time();
    f.model_seconds = state.model_seconds();
    f.functions = function_rows(state);
    // Without agent runs, groups and tools stay empty.
    if (!state.runs().empty()) {
        f.groups = run_group_rows(state);
        f.tools = tool_rows(state);
    }
    if (const std::optional<Slowest> slow = state.slowest()) {
        // A slowest entry with a run is labelled by its group text, otherwise by the called
        // function's cleaned short name.
        f.slowest = SlowestFigures{slow->run, slow->call_key(), slow->call_function(),
                                   slow->run ? group_text(*slow->run) : clean_text(short_name(slow->call_function())),
                                   slow->seconds};
    }
    f.problems = problem_rows(state);
    return f;
}

}  // namespace vw
