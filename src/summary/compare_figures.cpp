// side_figures: the report's rows with the figures a comparison needs, from either source.
#include "summary/compare_figures.hpp"

#include <span>
#include <utility>

#include "state/json_reader.hpp"
#include "state/json_value.hpp"
#include "summary/report_figures.hpp"

namespace vw {

namespace {

// Takes the counts from run_group_rows and adds the one figure those rows don't carry, the 95th
// percentile of the runs' durations. Each row's text is looked up again in the state's run groups
// to reach the runs themselves.
std::vector<GroupSide> group_sides(const WatchState& state) {
    // Read once, so that runs still going are all measured up to the same moment.
    const double now = state.now();
    std::vector<GroupSide> out;
    for (const RunGroupFigures& g : run_group_rows(state)) {
        const RunGroup* group = nullptr;
        if (auto found = state.run_groups().groups().find(g.text); found != state.run_groups().groups().end()) {
            group = &found->second;
        }
        // Stays empty when no group has the row's text; the row is still written, with its counts.
        std::vector<double> durations;
        if (group != nullptr) {
            // std::max with 0.0 first turns a negative duration into 0, and a NaN too, as the
            // comparison with NaN is false.
            for (const auto& [order, run] : group->runs) durations.push_back(std::max(0.0, run_duration(*run, now)));
        }
        // A named variable because the span below needs an address; it asks percentiles for one
        // share, so front() is the whole answer.
        const double p95 = 0.95;
        out.push_back(GroupSide{
            .agent = g.first->agent,
            .task = std::string(short_name(g.first->task)),
            .runs = g.runs,
            .steps = g.steps,
            .failed = g.failed,
            .p95 = percentiles(durations, std::span(&p95, 1)).front(),
        });
    }
    return out;
}

// Works in two passes: the first gathers the seconds of every counted use by tool, the second
// walks tool_rows for the order and totals and looks up each tool's seconds for its p95. Both have
// to count the same uses, or the p95 would describe other calls than the count beside it.
std::vector<ToolSide> tool_sides(const WatchState& state) {
    // The seconds of each tool's uses, counted as the tools table counts them.
    std::map<std::string_view, std::vector<double>> seconds;
    // The map's keys are views of the steps' own tool names, so it can't outlive the state's
    // records.
    for (const AgentRun& run : state.runs()) {
        if (run.model_rounds == 0) continue;
        for (const StepRecord& step : run.steps) {
            if (is_tool_use(step.tool)) seconds[step.tool].push_back(step.seconds);
        }
    }
    std::vector<ToolSide> out;
    const double p95 = 0.95;
    for (const ToolFigures& t : tool_rows(state)) {
        // find rather than operator[], so a tool without gathered seconds gets an empty span and
        // adds no entry.
        const auto found = seconds.find(t.tool);
        const std::span<const double> values =
            found == seconds.end() ? std::span<const double>() : std::span<const double>(found->second);
        out.push_back(
            ToolSide{std::string(t.tool), t.calls, t.total_seconds, percentiles(values, std::span(&p95, 1)).front()});
    }
    return out;
}

// Gives every failure of the report reader the same headline, with the particular cause as its
// detail.
Error not_a_report(std::string what) { return Error("not a vorda-watch JSON report", std::move(what)); }

// The members a row needs, each checked for its type; a member that is null or missing reads as
// absent where the figure may be absent.
struct RowReader {
    JsonObject row;
    std::string where;  // "functions[3]", for the error
    // The first failure of the row. The readers go on after one and return a placeholder, so a
    // callback can read all its members in a row without checks; read_rows looks here afterwards.
    std::optional<Error> error;

    std::string text(std::string_view key) {
        std::string_view v;
        std::optional<JsonValue> m = find_member(row, key);
        if (!m || m->get_string().get(v) != simdjson::SUCCESS) fail(key, "a text");
        return std::string(v);
    }
    // Null and missing both give nullopt without an error; only a value of another type fails the
    // row.
    std::optional<std::string> optional_text(std::string_view key) {
        std::optional<JsonValue> m = find_member(row, key);
        if (!m || m->is_null()) return std::nullopt;
        std::string_view v;
        if (m->get_string().get(v) != simdjson::SUCCESS) fail(key, "a text or null");
        return std::string(v);
    }
    // There is no absent case here: a missing member is an error, and the 0 returned with it is
    // only a placeholder.
    std::uint64_t count(std::string_view key) {
        std::optional<JsonValue> m = find_member(row, key);
        std::optional<std::uint64_t> v = m ? as_non_negative_integer(*m) : std::nullopt;
        if (!v) fail(key, "a count");
        return v.value_or(0);
    }
    double number(std::string_view key) {
        std::optional<JsonValue> m = find_member(row, key);
        std::optional<double> v = m ? as_number(*m) : std::nullopt;
        if (!v) fail(key, "a number");
        return v.value_or(0);
    }
    // Keeps "no figure" apart from 0: a null percentile stays absent and is not compared as a time
    // of zero seconds.
    std::optional<double> optional_number(std::string_view key) {
        std::optional<JsonValue> m = find_member(row, key);
        if (!m || m->is_null()) return std::nullopt;
        std::optional<double> v = as_number(*m);
        if (!v) fail(key, "a number or null");
        return v;
    }
    // Keeps the first failure and ignores later ones. With where "functions[3]", key "calls" and
    // kind "a count" the detail reads "functions[3].calls is not a count".
    void fail(std::string_view key, std::string_view kind) {
        if (!error) error = not_a_report(where + "." + std::string(key) + " is not " + std::string(kind));
    }
};

// Calls `each` with a reader of every object of the array `key`; an error for anything else.
template <typename F>
std::optional<Error> read_rows(JsonObject doc, std::string_view key, bool required, F&& each) {
    std::optional<JsonValue> member = find_member(doc, key);
    if (!member) {
        // Only a required list must be there; another one that is missing leaves the caller's rows
        // empty.
        if (required) return not_a_report("no \"" + std::string(key) + "\" list");
        return std::nullopt;
    }
    JsonArray rows;
    if (member->get_array().get(rows) != simdjson::SUCCESS) {
        return not_a_report("\"" + std::string(key) + "\" is not a list");
    }
    std::size_t i = 0;
    for (JsonValue row : rows) {
        // The index in the name counts from 0. The row starts as an empty object and is filled by
        // get_object on the next line, so the reader can already name a row that is not an object.
        RowReader reader{{}, std::string(key) + "[" + std::to_string(i++) + "]", std::nullopt};
        if (row.get_object().get(reader.row) != simdjson::SUCCESS)
            return not_a_report(reader.where + " is not an object");
        each(reader);
        // Checked after the callback, which may by then have stored a row with placeholders. The
        // caller has to drop what it gathered when an error comes back.
        if (reader.error) return reader.error;
    }
    return std::nullopt;
}

}  // namespace

// Builds from a live state the same rows that side_figures_from_report reads from JSON. A figure
// added to one has to be added to the other, or a run would differ from its own report.
SideFigures side_figures(const WatchState& state) {
    const ReportFigures f = report_figures(state);
    SideFigures side;
    for (const FunctionFigures& row : f.functions) {
        const FunctionStats& s = *row.stats;
        // One result per entry of function_percentiles and in its order, so p[0] to p[3] are p50,
        // p90, p95 and p99; reordering that array would swap the fields silently.
        const auto p = percentiles(s.durations.values(), function_percentiles);
        side.functions.push_back(
            FunctionSide{s.name, s.calls, s.retries, s.failed, p[0], p[1], p[2], p[3], s.model_seconds});
    }
    if (!state.runs().empty()) {
        side.groups = group_sides(state);
        side.tools = tool_sides(state);
    }
    for (const auto& [text, count] : state.error_texts().counts()) side.errors.emplace(text, count);
    // A problem by its text alone, whatever function met it; an attempt without one has no text.
    for (const auto& [key, figures] : state.problems().groups()) {
        // Adds up, since the groups are keyed by more than the text: the same text counted 2 in
        // one group and 3 in another gives 5.
        if (key.kind == ProblemKind::Rejected && key.text) side.problems[*key.text] += figures.count;
    }
    return side;
}

// Looks only at the shape and not at the version's value, so a report of version 2 still counts as
// a report here and side_figures_from_report can then refuse it with its version named.
bool looks_like_report(std::string_view text) {
    JsonReader reader;
    std::optional<JsonValue> doc = reader.parse_line(text);
    JsonObject object;
    if (!doc || doc->get_object().get(object) != simdjson::SUCCESS) return false;
    std::optional<JsonValue> functions = find_member(object, "functions");
    return find_member(object, "version").has_value() && functions && functions->is_array();
}

Result<SideFigures> side_figures_from_report(std::string_view json_text) {
    // Has to live as long as the values read from it: simdjson's parsed values point into their
    // parser.
    JsonReader reader;
    std::optional<JsonValue> doc = reader.parse_line(json_text);
    JsonObject object;
    if (!doc || doc->get_object().get(object) != simdjson::SUCCESS) return not_a_report("not one JSON object");
    std::optional<JsonValue> version = find_member(object, "version");
    if (!version) return not_a_report("no \"version\"");
    // Compares optionals, so a version that is not a non-negative integer differs from 1 as well.
    // A 2 gives "version 2, not 1".
    if (as_non_negative_integer(*version) != std::optional<std::uint64_t>(1)) {
        return not_a_report("version " + compact_json(*version) + ", not 1");
    }
    SideFigures side;
    // The callbacks fill side by reference. When a row fails, side may hold part of the report,
    // but the error is returned in its place and side is dropped.
    if (auto e = read_rows(object, "functions", true, [&](RowReader& r) {
            FunctionSide f;
            f.name = r.text("name");
            f.calls = r.count("calls");
            f.retries = r.count("retries");
            f.failed = r.count("failed");
            f.p50 = r.optional_number("p50_seconds");
            f.p90 = r.optional_number("p90_seconds");
            f.p95 = r.optional_number("p95_seconds");
            f.p99 = r.optional_number("p99_seconds");
            f.model_seconds = r.number("model_seconds");
            side.functions.push_back(std::move(f));
        })) {
        return *e;
    }
    // This list and those below are not required: a report without them gives empty rows.
    if (auto e = read_rows(object, "agents", false, [&](RowReader& r) {
            GroupSide g;
            g.agent = r.text("agent");
            g.task = r.text("task");
            g.runs = r.count("runs");
            g.steps = r.count("steps");
            g.failed = r.count("failed");
            g.p95 = r.optional_number("p95_seconds");
            side.groups.push_back(std::move(g));
        })) {
        return *e;
    }
    if (auto e = read_rows(object, "tools", false, [&](RowReader& r) {
            ToolSide t;
            t.tool = r.text("tool");
            t.calls = r.count("calls");
            t.total_seconds = r.number("total_seconds");
            t.p95 = r.optional_number("p95_seconds");
            side.tools.push_back(std::move(t));
        })) {
        return *e;
    }
    if (auto e = read_rows(object, "errors", false, [&](RowReader& r) {
            std::string text = r.text("text");
            const std::uint64_t count = r.count("count");
            // Rows with the same text add up rather than replace each other.
            side.errors[std::move(text)] += count;
        })) {
        return *e;
    }
    // The problems rows also hold the errors of failed calls ("raised"), counted among the errors
    // already, and attempts rejected without a text; a report written before rows had a kind
    // holds problems alone.
    if (auto e = read_rows(object, "problems", false, [&](RowReader& r) {
            if (r.optional_text("kind") == "raised") return;
            std::optional<std::string> text = r.optional_text("text");
            // Read before the text is tested, so a wrong count is an error even in a row that has
            // no text to count it under.
            const std::uint64_t count = r.count("count");
            if (text) side.problems[std::move(*text)] += count;
        })) {
        return *e;
    }
    return side;
}

}  // namespace vw
