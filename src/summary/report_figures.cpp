// report_figures: works on references to the state's records; nothing is formatted here.
#include "summary/report_figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "text/clean_text.hpp"

namespace vw {

namespace {

// Maps a double onto an unsigned key in the IEEE 754 totalOrder
// (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN), so that sorting never meets a NaN.
uint64_t total_order_key(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

std::vector<FunctionFigures> function_rows(const WatchState& state) {
    std::vector<FunctionFigures> rows;
    for (const auto& f : state.functions()) {
        if (f.calls > 0) rows.push_back(FunctionFigures{&f, clean_text(short_name(f.name))});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const FunctionFigures& a, const FunctionFigures& b) {
        return total_order_key(a.stats->total_seconds) > total_order_key(b.stats->total_seconds);
    });
    return rows;
}

std::vector<RunGroupFigures> run_groups(const WatchState& state) {
    const double now = state.now();
    std::map<std::string, RunGroupFigures> by_text;  // byte order of the texts
    for (const auto& run : state.runs()) {
        std::string text = run_group_text(run);
        auto it = by_text.find(text);
        if (it == by_text.end()) {
            it = by_text.emplace(text, RunGroupFigures{}).first;
            it->second.text = std::move(text);
        }
        it->second.runs.push_back(&run);
    }
    std::vector<RunGroupFigures> groups;
    groups.reserve(by_text.size());
    for (auto& [text, g] : by_text) {
        double model = 0;
        double tools = 0;
        bool timed = true;  // every run has its model time apart
        for (const AgentRun* run : g.runs) {
            g.steps += run->outcome ? run->outcome->steps : run->steps.size();
            if (run->outcome && !run->outcome->ok) ++g.failed;
            const double d = run_duration(*run, now);
            g.total_seconds += d;
            if (d > g.max_seconds) g.max_seconds = d;
            if (run->model_rounds == 0) timed = false;
            model += run->model_seconds;
            tools += run->tool_seconds;
        }
        if (timed) {
            g.model_seconds = model;
            g.tool_seconds = tools;
        }
        groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const RunGroupFigures& a, const RunGroupFigures& b) {
        return total_order_key(a.total_seconds) > total_order_key(b.total_seconds);
    });
    return groups;
}

std::vector<ToolFigures> tool_rows(const WatchState& state) {
    std::map<std::string_view, ToolFigures> by_name;  // byte order; views into the state's steps
    for (const auto& run : state.runs()) {
        if (run.model_rounds == 0) continue;  // model and tool times are not known apart
        for (const auto& step : run.steps) {
            if (step.tool == "reply" || step.tool == "finish") continue;
            ToolFigures& t = by_name[step.tool];
            t.tool = step.tool;
            ++t.calls;
            t.total_seconds += step.seconds;
            if (step.seconds > t.max_seconds) t.max_seconds = step.seconds;
        }
    }
    std::vector<ToolFigures> tools;
    tools.reserve(by_name.size());
    for (const auto& [name, t] : by_name) tools.push_back(t);
    std::stable_sort(tools.begin(), tools.end(), [](const ToolFigures& a, const ToolFigures& b) {
        return total_order_key(a.total_seconds) > total_order_key(b.total_seconds);
    });
    return tools;
}

// The longest call or run; among equal ones the last in the walk (calls, then runs).
std::optional<SlowestFigures> slowest(const WatchState& state) {
    const double now = state.now();
    std::optional<SlowestFigures> found;
    auto better = [&](double d) { return !found || d >= found->seconds || std::isnan(found->seconds); };
    for (const auto& call : state.calls()) {
        const double d = call_duration(call, now);
        if (better(d)) found = SlowestFigures{&call, nullptr, {}, d};
    }
    for (const auto& run : state.runs()) {
        const double d = run_duration(run, now);
        if (better(d)) found = SlowestFigures{nullptr, &run, {}, d};
    }
    if (found) found->label = found->run ? run_group_text(*found->run) : clean_text(short_name(found->call->function));
    return found;
}

}  // namespace

double run_duration(const AgentRun& run, double now) { return (run.outcome ? run.outcome->ended : now) - run.started; }

double call_duration(const CallRecord& call, double now) {
    return call.outcome ? call.outcome->seconds : now - call.started;
}

std::string run_group_text(const AgentRun& run) {
    // Each part cleaned on its own, so that a broken escape sequence in one cannot eat the other.
    std::string text = clean_text(run.agent);
    text += " · ";
    text += clean_text(short_name(run.task));
    return text;
}

ReportFigures report_figures(const WatchState& state) {
    ReportFigures f;
    const auto first = state.first_time();
    f.wall_seconds = first ? std::max(state.now(), state.last_time()) - *first : 0.0;
    f.busy = state.busy_time();
    for (const auto& fn : state.functions()) f.model_seconds += fn.model_seconds;
    for (const auto& run : state.runs()) {
        if (run.model_rounds != 0) f.model_seconds += run.model_seconds;
    }
    f.functions = function_rows(state);
    if (!state.runs().empty()) {
        f.groups = run_groups(state);
        f.tools = tool_rows(state);
    }
    f.slowest = slowest(state);
    return f;
}

}  // namespace vw
