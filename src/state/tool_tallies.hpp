// The agent tools' figures (calls, total and longest time per tool) kept as steps arrive, for the
// report's tools table: only steps of runs that time model and tools apart count, and the model's
// own "reply" and "finish" are no tools.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "state/ordered_sum.hpp"

namespace vw {

struct AgentRun;
struct StepRecord;

struct ToolTally {
    std::uint64_t count = 0;
    OrderedSum seconds;  // in order of run, then of step: the order a walk over the runs adds them
    double longest = 0;  // the largest step time above 0

    double total() const { return seconds.sum(0); }
};

// Whether a step of this tool counts as a tool's use.
bool is_tool_use(std::string_view tool);

class ToolTallies {
public:
    // A step appended to `run`, whose place among the runs is `run_order`.
    void add_step(const AgentRun& run, std::uint64_t run_order);
    // `run` has just come to time model and tools apart: its steps so far start to count.
    void add_run(const AgentRun& run, std::uint64_t run_order);

    // By tool name, in byte order.
    const std::map<std::string, ToolTally, std::less<>>& tools() const { return tools_; }

private:
    void add(const StepRecord& step, std::uint64_t run_order, std::uint64_t step_index);

    std::map<std::string, ToolTally, std::less<>> tools_;
};

}  // namespace vw
