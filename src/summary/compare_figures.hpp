// The figures of one side of a comparison of two runs, taken from a watch state or read back from
// a JSON report, into the same plain rows: comparing two reports gives what comparing the two runs
// they were written from gives.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/watch_state.hpp"
#include "sys/error.hpp"

namespace vw {

// A function with at least one finished call. Names as received (clean them before display).
struct FunctionSide {
    std::string name;
    std::uint64_t calls = 0;
    std::uint64_t retries = 0;  // attempts beyond the first, of the calls not answered from the cache
    std::uint64_t failed = 0;
    std::optional<double> p50, p90, p95, p99;  // of the calls not answered from the cache
    double model_seconds = 0;
};

// Agent runs grouped by agent and short task name.
struct GroupSide {
    std::string agent;
    std::string task;  // short name
    std::uint64_t runs = 0;
    std::uint64_t steps = 0;
    std::uint64_t failed = 0;
    std::optional<double> p95;  // of the runs' durations (a running run: so far)
};

struct ToolSide {
    std::string tool;
    std::uint64_t calls = 0;
    double total_seconds = 0;
    std::optional<double> p95;
};

struct SideFigures {
    std::vector<FunctionSide> functions;  // in the report's order
    std::vector<GroupSide> groups;
    std::vector<ToolSide> tools;
    std::map<std::string, std::uint64_t, std::less<>> errors;    // of failed calls and runs
    std::map<std::string, std::uint64_t, std::less<>> problems;  // of failed attempts
};

// The percentiles the function rows carry, in the order of FunctionSide's.
inline constexpr double function_percentiles[] = {0.50, 0.90, 0.95, 0.99};

SideFigures side_figures(const WatchState& state);

// The figures of a JSON report (version 1) as report_json writes it. A report written before its
// rows carried percentiles reads with them absent. Error: "not a vorda-watch JSON report" with what
// is missing or of the wrong type.
Result<SideFigures> side_figures_from_report(std::string_view json_text);

// Whether a file's text is a JSON report rather than a recording: one JSON object with a
// "version" and a "functions" array (an events file holds one object per line).
bool looks_like_report(std::string_view text);

}  // namespace vw
