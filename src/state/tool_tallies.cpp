/*
 * Keeps the number, sum and maximum of step times for each tool. Steps of a run without model
 * rounds are passed over by add_step(); add_run() counts them together later, so it must be called
 * just once per run, when the first round arrives.
 */
#include "state/tool_tallies.hpp"

#include "state/watch_state.hpp"

namespace vw {

bool is_tool_use(std::string_view tool) { return tool != "reply" && tool != "finish"; }

void ToolTallies::add(const StepRecord& step, std::uint64_t run_order, std::uint64_t step_index) {
    if (!is_tool_use(step.tool)) return;
    auto it = tools_.find(std::string_view(step.tool));
    if (it == tools_.end()) it = tools_.emplace(step.tool, ToolTally{}).first;
    ToolTally& t = it->second;
    ++t.count;
    // Steps of one run stay below 2^32; the run's order takes the high half.
    t.seconds.set((run_order << 32) | step_index, step.seconds);
    // A NaN time fails this test and leaves the maximum alone.
    if (step.seconds > t.longest) t.longest = step.seconds;
}

void ToolTallies::add_step(const AgentRun& run, std::uint64_t run_order) {
    if (run.model_rounds == 0 || run.steps.empty()) return;
    // Takes the last step, so the caller appends it first.
    add(run.steps.back(), run_order, run.steps.size() - 1);
}

void ToolTallies::add_run(const AgentRun& run, std::uint64_t run_order) {
    for (std::size_t i = 0; i < run.steps.size(); ++i) add(run.steps[i], run_order, i);
}

}  // namespace vw
