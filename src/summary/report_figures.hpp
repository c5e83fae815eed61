// The figures of the run report, taken from what the watch state keeps up to date: the rows of
// its three tables and its closing figures, unformatted. The text report and the JSON report both print
// these, so the two always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/busy_spans.hpp"
#include "state/watch_state.hpp"

namespace vw {

// A function with at least one finished call.
struct FunctionFigures {
    const FunctionStats* stats = nullptr;
    std::string label;  // short_name of the name, cleaned for the terminal
};

// Agent runs grouped by agent and short task name.
struct RunGroupFigures {
    std::string text;                 // "{agent} · {short task}", each part cleaned for the terminal
    const AgentRun* first = nullptr;  // the group's first run in the state's order
    std::size_t runs = 0;
    double total_seconds = 0;  // the runs' durations (a running run: so far)
    double max_seconds = 0;    // the longest, counted from 0
    std::uint64_t steps = 0;
    std::uint64_t failed = 0;
    // Absent when a run of the group has no model rounds (its model and tool times are unknown).
    std::optional<double> model_seconds;
    std::optional<double> tool_seconds;
};

struct ToolFigures {
    std::string_view tool;  // views into the state's steps
    std::uint64_t calls = 0;
    double total_seconds = 0;
    double max_seconds = 0;  // counted from 0

    double mean_seconds() const { return total_seconds / static_cast<double>(calls); }
};

// The longest call or run: a run when `run` is set, else a call, listed or compacted away.
struct SlowestFigures {
    const AgentRun* run = nullptr;
    std::string_view call_key;       // of a call, viewing into the state
    std::string_view call_function;  // of a call, viewing into the state
    std::string label;               // the call's cleaned short function name, or the run's group text
    double seconds = 0;
};

// A group of rejected attempts or failed calls (see ProblemTally), viewing into the state.
struct ProblemRow {
    const ProblemKey* key = nullptr;
    const ProblemFigures* figures = nullptr;
};

struct ReportFigures {
    // The larger of now and the last event time, minus the first event time; 0 before any.
    double wall_seconds = 0;
    BusyTime busy;                           // union and sum of the spans of every call and run
    double model_seconds = 0;                // functions' model time plus that of runs with model rounds
    std::vector<FunctionFigures> functions;  // calls > 0, by total time, largest first (stable)
    std::vector<RunGroupFigures> groups;     // by total time, largest first; equal: by text
    std::vector<ToolFigures> tools;          // by total time, largest first; equal: by name
    std::optional<SlowestFigures> slowest;
    std::vector<ProblemRow> problems;  // see problem_rows
};

ReportFigures report_figures(const WatchState& state);

// The groups and the tools alone, as in ReportFigures: for a report that keeps the other figures
// apart.
std::vector<RunGroupFigures> run_group_rows(const WatchState& state);
std::vector<ToolFigures> tool_rows(const WatchState& state);
// A group's text as the report shows it, not yet cleaned: the problem of a rejected attempt
// ("rejected" without one), or the error of a failed call as "VordaError: {}" ("raised VordaError"
// without one).
std::string problem_text(const ProblemKey& key);

// The problem groups by their time, largest first; equal times by count, larger first, then by
// key (function, kind, text). The groups that found no room are not among them.
std::vector<ProblemRow> problem_rows(const WatchState& state);

}  // namespace vw
