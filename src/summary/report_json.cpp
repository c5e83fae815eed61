// report_json: the report's figures written out with the JSON writer.
#include "summary/report_json.hpp"

#include "summary/compare_figures.hpp"
#include "summary/report_figures.hpp"
#include "summary/run_report.hpp"
#include "text/json_writer.hpp"

namespace vw {

namespace {

// Row i joins f.functions[i] with side.functions[i] by position alone, so side_figures must list
// the functions in the same order as report_figures. The mean and the percentiles go through
// optional_number because a function may lack them; the totals are always there.
void function_rows(JsonWriter& w, const ReportFigures& f, const SideFigures& side) {
    w.key("functions").begin_array();
    for (std::size_t i = 0; i < f.functions.size(); ++i) {
        const FunctionStats& s = *f.functions[i].stats;
        const FunctionSide& more = side.functions[i];
        w.begin_object();
        w.key("name").string(s.name);
        w.key("short_name").string(short_name(s.name));
        w.key("calls").integer(s.calls);
        w.key("cached").integer(s.cached);
        w.key("retries").integer(s.retries);
        w.key("failed").integer(s.failed);
        w.key("total_seconds").number(s.total_seconds);
        w.key("mean_seconds").optional_number(s.mean());
        w.key("p95_seconds").optional_number(s.p95());
        w.key("max_seconds").optional_number(s.max());
        w.key("model_seconds").number(s.model_seconds);
        w.key("p50_seconds").optional_number(more.p50);
        w.key("p90_seconds").optional_number(more.p90);
        w.key("p99_seconds").optional_number(more.p99);
        w.end_object();
    }
    w.end_array();
}

// Agent and task come from the group's first run instead of g.text, because g.text is cleaned for
// the terminal while the JSON carries names as received. As with the functions, side.groups is
// matched to f.groups by index.
void agent_rows(JsonWriter& w, const ReportFigures& f, const SideFigures& side) {
    w.key("agents").begin_array();
    for (std::size_t i = 0; i < f.groups.size(); ++i) {
        const RunGroupFigures& g = f.groups[i];
        const AgentRun& first = *g.first;
        w.begin_object();
        w.key("agent").string(first.agent);
        w.key("task").string(short_name(first.task));
        w.key("runs").integer(static_cast<std::int64_t>(g.runs));
        w.key("steps").integer(static_cast<std::int64_t>(g.steps));
        w.key("failed").integer(static_cast<std::int64_t>(g.failed));
        w.key("total_seconds").number(g.total_seconds);
        w.key("max_seconds").number(g.max_seconds);
        w.key("model_seconds").optional_number(g.model_seconds);
        w.key("tool_seconds").optional_number(g.tool_seconds);
        // The key of the group's first run identifies the group, the same key that the text report
        // attaches to its row.
        w.key("first_run").string(first.key);
        w.key("p95_seconds").optional_number(side.groups[i].p95);
        w.end_object();
    }
    w.end_array();
}

// An overload of the tool_rows that takes the state; this one only writes rows already computed.
// The mean is a plain number, not an optional one, since mean_seconds divides by calls and so
// relies on each listed tool having at least one.
void tool_rows(JsonWriter& w, const ReportFigures& f, const SideFigures& side) {
    w.key("tools").begin_array();
    for (std::size_t i = 0; i < f.tools.size(); ++i) {
        const ToolFigures& t = f.tools[i];
        w.begin_object();
        w.key("tool").string(t.tool);
        w.key("calls").integer(static_cast<std::int64_t>(t.calls));
        w.key("total_seconds").number(t.total_seconds);
        w.key("mean_seconds").number(t.mean_seconds());
        w.key("max_seconds").number(t.max_seconds);
        w.key("p95_seconds").optional_number(side.tools[i].p95);
        w.end_object();
    }
    w.end_array();
}

// The map iterates in the order of its keys, so the entries come out sorted by text, not by count.
// An empty map still gives an empty array, so the key is present in either case.
void text_counts(JsonWriter& w, std::string_view key, const std::map<std::string, std::uint64_t, std::less<>>& counts) {
    w.key(key).begin_array();
    for (const auto& [text, count] : counts) {
        w.begin_object();
        w.key("text").string(text);
        w.key("count").integer(static_cast<std::int64_t>(count));
        w.end_object();
    }
    w.end_array();
}

// The problems table's rows, in its order, then what found no room among them.
void problem_rows(JsonWriter& w, const ReportFigures& f, const ProblemFigures& others) {
    w.key("problems").begin_array();
    for (const ProblemRow& r : f.problems) {
        w.begin_object();
        w.key("function").string(r.key->function);
        w.key("kind").string(r.key->kind == ProblemKind::Rejected ? "rejected" : "raised");
        // The key is written once and exactly one value must follow it, so both branches below
        // write one. Null marks a problem that came without a text, which keeps it apart from an
        // empty text.
        w.key("text");
        if (r.key->text) {
            w.string(*r.key->text);
        } else {
            w.null();
        }
        w.key("count").integer(static_cast<std::int64_t>(r.figures->count));
        w.key("seconds").number(r.figures->seconds);
        w.end_object();
    }
    w.end_array();
    // Written even when the count is 0, so a reader can always add it to the counts above to get
    // the total of all problems.
    w.key("other_problems").begin_object();
    w.key("count").integer(static_cast<std::int64_t>(others.count));
    w.key("seconds").number(others.seconds);
    w.end_object();
}

// Writes one value after the key in each case: null without a slowest entry, else an object whose
// kind tells whether its key names a call or a run.
void slowest(JsonWriter& w, const ReportFigures& f) {
    w.key("slowest");
    if (!f.slowest) {
        w.null();
        return;
    }
    const SlowestFigures& s = *f.slowest;
    w.begin_object();
    if (s.run == nullptr) {
        w.key("kind").string("call");
        w.key("name").string(short_name(s.call_function));
        w.key("key").string(s.call_key);
    } else {
        w.key("kind").string("run");
        // Joined from the raw agent and task, since the label in s is the cleaned text meant for
        // the terminal.
        w.key("name").string(s.run->agent + " · " + std::string(short_name(s.run->task)));
        w.key("key").string(s.run->key);
    }
    w.key("seconds").number(s.seconds);
    w.end_object();
}

}  // namespace

// Both sets of figures are taken from the same unchanged state before anything is written, which
// is what lets the row writers pair them by index. The order of the calls below is the order of
// the keys in the document.
std::string report_json(const WatchState& state, const ReportEnd& end) {
    const ReportFigures f = report_figures(state);
    const SideFigures side = side_figures(state);
    const BusyTime& busy = f.busy;

    JsonWriter w;
    w.begin_object();
    w.key("version").integer(1);
    w.key("head").string(report_head(state, f.wall_seconds, end.head_suffix, end.show_wall_time));
    w.key("closing").string(end.closing);
    w.key("exit_status").integer(end.exit_status);
    w.key("wall_seconds").number(f.wall_seconds);
    w.key("vorda_seconds").number(busy.union_seconds);
    w.key("busy_seconds").number(busy.sum_seconds);
    w.key("model_seconds").number(f.model_seconds);
    w.key("concurrency");
    // The average overlap: 6 s summed over spans that cover 4 s gives 1.5. Without any covered
    // time there is no ratio, so null is written instead of dividing by zero.
    if (busy.union_seconds > 0) {
        w.number(busy.sum_seconds / busy.union_seconds);
    } else {
        w.null();
    }
    // calls is the state's count of calls seen, while listed_calls is only the length of the list
    // it still holds; the two can differ once old calls are dropped.
    w.key("calls").integer(static_cast<std::int64_t>(state.calls_seen()));
    w.key("listed_calls").integer(static_cast<std::int64_t>(state.calls().size()));
    w.key("agent_runs").integer(static_cast<std::int64_t>(state.runs().size()));
    function_rows(w, f, side);
    agent_rows(w, f, side);
    tool_rows(w, f, side);
    slowest(w, f);
    w.key("dropped_calls").integer(static_cast<std::int64_t>(state.dropped_calls()));
    w.key("skipped_lines").integer(static_cast<std::int64_t>(end.skipped_lines));
    text_counts(w, "errors", side.errors);
    problem_rows(w, f, state.problems().others());
    w.end_object();
    return w.take();
}

}  // namespace vw
